cmake_minimum_required(VERSION 3.25)
# Fails when an executable's import table names a DLL outside the system's
# KnownDLLs (which the loader maps from its own copies, never searching a folder)
# and ntdll, which every process has: any other name is searched for beside the
# executable first, where a planted copy would be loaded.
#   cmake -DOBJDUMP=<objdump> -DEXECUTABLES=<a.exe|b.exe|...> -P known_dll_imports.cmake
set(known_dlls
    advapi32 clbcatq combase comdlg32 coml2 difxapi gdi32 gdiplus imagehlp imm32 kernel32 kernelbase
    msctf msvcrt normaliz nsi ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore shell32 shlwapi
    user32 wldap32 ws2_32 ntdll)

string(REPLACE "|" ";" executables "${EXECUTABLES}")
set(failures "")
foreach(executable IN LISTS executables)
  execute_process(COMMAND "${OBJDUMP}" -p "${executable}" OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    string(APPEND failures "\n  ${executable}: objdump could not read it")
    continue()
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
  if(NOT imports)
    string(APPEND failures "\n  ${executable}: no import table found")
  endif()
  foreach(import IN LISTS imports)
    string(REGEX REPLACE "^DLL Name: *" "" dll "${import}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" name)
    string(REGEX REPLACE "\\.dll$" "" name "${name}")
    # API sets are resolved by the loader itself, never looked for on disk.
    if(NOT name IN_LIST known_dlls AND NOT name MATCHES "^(api|ext)-ms-")
      get_filename_component(file "${executable}" NAME)
      string(APPEND failures "\n  ${file} imports ${dll}")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "DLLs outside the known list:${failures}")
endif()
list(LENGTH executables checked)
message(STATUS "${checked} executables import only known DLLs")
