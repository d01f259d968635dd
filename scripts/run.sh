#!/usr/bin/env bash
# Sets up, builds QelEngine and QelShowcase, and starts QelEngine. Without a
# display it runs under Xvfb for a few frames and saves a screenshot instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --with-zenity
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target QelEngine QelShowcase
if [[ -n "${DISPLAY:-}" ]]; then
  exec build/QelEngine "$@"
fi
shot="$(pwd)/build/qel_screenshot.png"
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"
xvfb-run -a -s "-screen 0 1920x1080x24" build/QelEngine --frames 60 --screenshot "$shot" "$@"
echo "No display: ran 60 frames under Xvfb; screenshot saved to $shot"
