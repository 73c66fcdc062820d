# A Windows build of the desktop program leaves the folder that the installer
# packages (makensis -DPAYLOAD=<folder> packaging/quarvel.nsi): the program, the Qt
# libraries and plug-ins it loads, and its assets.
set(QUARVEL_DEPLOY_DIR "${CMAKE_BINARY_DIR}/deploy" CACHE PATH "The folder the installer packages")
set_target_properties(quarvel PROPERTIES OUTPUT_NAME Quarvel)

if(TARGET Qt6::windeployqt)
  set(quarvel_windeployqt "$<TARGET_FILE:Qt6::windeployqt>")
else()
  # Qt6_DIR is <Qt>/lib/cmake/Qt6 in Qt's own installs; vcpkg keeps it in
  # <triplet>/share/Qt6 and the tools in <triplet>/tools/Qt6/bin.
  find_program(QUARVEL_WINDEPLOYQT windeployqt REQUIRED
               HINTS "${Qt6_DIR}/../../../bin" "${Qt6_DIR}/../../tools/Qt6/bin")
  set(quarvel_windeployqt "${QUARVEL_WINDEPLOYQT}")
endif()

add_custom_command(TARGET quarvel POST_BUILD
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${QUARVEL_DEPLOY_DIR}"
  COMMAND "${CMAKE_COMMAND}" -E copy_if_different "$<TARGET_FILE:quarvel>" "${QUARVEL_DEPLOY_DIR}"
  COMMAND "${CMAKE_COMMAND}" -E copy_directory "${PROJECT_SOURCE_DIR}/assets" "${QUARVEL_DEPLOY_DIR}/assets"
  COMMAND "${quarvel_windeployqt}" "$<IF:$<CONFIG:Debug>,--debug,--release>" --no-translations
          "${QUARVEL_DEPLOY_DIR}/$<TARGET_FILE_NAME:quarvel>"
  COMMENT "Deploying Quarvel with its Qt libraries into ${QUARVEL_DEPLOY_DIR}"
  VERBATIM)
