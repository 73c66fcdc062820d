#!/usr/bin/env bash
# Builds and runs every test: the native build (logic and Qt UI, offscreen), the
# Qt-free logic under the sanitizers with its fuzz targets, and the Windows build
# made with MinGW-w64, whose tests run under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs="$(nproc)"

echo "== native build and tests"
cmake --preset native >/dev/null
cmake --build build/native -j"$jobs"
QT_QPA_PLATFORM=offscreen ctest --test-dir build/native --output-on-failure -j"$jobs"

echo "== sanitizer build (ASan + UBSan, Clang): the Qt-free tests and a short run of each fuzz target"
cmake --preset sanitize >/dev/null
cmake --build build/sanitize -j"$jobs"
ctest --test-dir build/sanitize --output-on-failure -j"$jobs"

echo "== Windows build and tests under Wine"
cmake --preset windows >/dev/null
cmake --build build/windows -j"$jobs"
scripts/wine-tests.sh -j"$jobs"
