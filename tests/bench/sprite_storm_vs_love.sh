#!/usr/bin/env bash
# Runs the sprite storm benchmark with LÖVE side by side under Xvfb, and
# installs the love package first when it is missing (a benchmark peer only:
# scripts/setup.sh never installs it).
# Usage: tests/bench/sprite_storm_vs_love.sh [build dir] [benchmark arguments...]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
shift || true
if ! command -v love >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get install -y --no-install-recommends love
fi
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$build/tests/bench_sprite_storm" "$@"
