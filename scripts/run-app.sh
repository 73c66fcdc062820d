#!/usr/bin/env bash
# Builds the desktop app and runs it on the simulated PC (this is not Windows).
# Extra arguments go to the app, e.g. --simulate=/tmp/my-pc or --tour /tmp/tour.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset native >/dev/null
cmake --build build/native -j"$(nproc)" --target quarvel

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  echo "No display found. Run the app in a virtual one with:" >&2
  echo "  xvfb-run -a -s '-screen 0 1920x1080x24' $0 $*" >&2
  exit 1
fi

args=("$@")
if [[ " ${args[*]-} " != *" --simulate"* ]]; then
  args=(--simulate "${args[@]}")
fi
exec build/native/src/quarvel "${args[@]}"
