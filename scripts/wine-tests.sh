#!/bin/sh
# Runs the Windows build's tests under Wine, in a Wine prefix made for this run
# only. Build first: cmake --preset windows && cmake --build build/windows -j8
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/windows"
if [ ! -f "$build/CTestTestfile.cmake" ]; then
    echo "No Windows build in $build: run cmake --preset windows && cmake --build build/windows first." >&2
    exit 1
fi

WINEPREFIX="$build/wineprefix"
WINEDEBUG=-all
# No Mono or Gecko installer prompts during the first start.
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

# A fresh prefix each run: no registry keys or files left over from an earlier one.
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
wineboot -i >/dev/null 2>&1
wineserver -w
# One server for the whole run: without it the server ends whenever no test
# program is running, and the next one waits while it starts and reads the
# prefix's registry again. Its service processes start here, away from the tests'
# output: ctest waits for every holder of a test's output to end, and these stay.
wineserver -p
wineboot </dev/null >/dev/null 2>&1
# NVIDIA's driver library as the tests' stand-in plays it, where the driver installs it.
cp "$build/tests/quarvel_fake_nvapi.dll" "$WINEPREFIX/drive_c/windows/system32/nvapi64.dll"

status=0
ctest --test-dir "$build" --output-on-failure "$@" || status=$?
# Leave no Wine server behind for this prefix.
wineserver -k 2>/dev/null || true
exit $status
