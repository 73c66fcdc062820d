#!/usr/bin/env bash
# Installs the Debian packages the build, the app and the tests need, when missing.
# Safe to run again: it installs nothing that is already there.
set -euo pipefail

# Each command the scripts and the CMake files call, with the package that brings
# it: make and g++ (build-essential), cmake and ctest (cmake), the MinGW-w64
# compilers and windres (g++-mingw-w64-x86-64-posix), wine, wineboot and
# wineserver (wine: wine64 alone holds only the 64-bit loader), xvfb-run (xvfb,
# which needs xauth), makensis (nsis: the installer, built around a stand-in
# program for its test), x86_64-w64-mingw32-objdump (binutils-mingw-w64-x86-64),
# clang++ (clang) with its sanitizer and libFuzzer runtimes (libclang-rt-14-dev),
# llvm-symbolizer for the sanitizers' reports (llvm).
packages=(
  build-essential cmake pkg-config
  qt6-base-dev nlohmann-json3-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
  libcurl4-openssl-dev libssl-dev libboost-dev
  g++-mingw-w64-x86-64-posix wine wine64 xvfb xauth fonts-dejavu-core fonts-noto-color-emoji nsis
  binutils-mingw-w64-x86-64 clang libclang-rt-14-dev llvm
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -ne 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "These packages are missing: ${missing[*]}" >&2
    echo "Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# An installed package is not always a working command (a removed alternative, a
# hand-made install that shadows it): say which one is missing before a build fails
# halfway.
commands=(make g++ cmake ctest x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres
          wine wineboot wineserver xvfb-run makensis x86_64-w64-mingw32-objdump clang++ llvm-symbolizer)
for command in "${commands[@]}"; do
  if ! command -v "$command" >/dev/null; then
    echo "The command '$command' is missing although its package is installed." >&2
    exit 1
  fi
done
