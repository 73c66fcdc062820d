# The Sanitize build type: AddressSanitizer and UndefinedBehaviorSanitizer over
# the Qt-free logic and its tests, for Clang and GCC alike. Any finding ends the
# process with an error, so a test that trips one fails.
# UBSan's vptr check probes memory through a pipe, so a test that uses up the
# process's descriptors on purpose would read as a finding: it is left out.
set(QUARVEL_SANITIZE_FLAGS
    "-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=all -fno-omit-frame-pointer")
# Line tables only: the reports' stack traces need no more, and they build much
# quicker. -O1 costs about as much to build as -O0 saves in running the tests.
set(CMAKE_CXX_FLAGS_SANITIZE "-O1 -gline-tables-only ${QUARVEL_SANITIZE_FLAGS}")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(CMAKE_CXX_FLAGS_SANITIZE "-O1 -g1 ${QUARVEL_SANITIZE_FLAGS}")
endif()
set(CMAKE_EXE_LINKER_FLAGS_SANITIZE "${QUARVEL_SANITIZE_FLAGS}")
set(CMAKE_SHARED_LINKER_FLAGS_SANITIZE "${QUARVEL_SANITIZE_FLAGS}")

# libFuzzer targets (fuzz/) need Clang; their coverage reaches into the logic,
# so the whole build is instrumented for them.
option(QUARVEL_FUZZ "Build the libFuzzer targets (Clang only)" OFF)
if(QUARVEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz targets need Clang's libFuzzer: configure with CMAKE_CXX_COMPILER=clang++.")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
