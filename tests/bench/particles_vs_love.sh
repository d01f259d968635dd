#!/usr/bin/env bash
# Runs the particle benchmark and LÖVE's ParticleSystem with 10,000 particles
# side by side under Xvfb, and installs the love package first when it is
# missing (a benchmark peer only: scripts/setup.sh never installs it).
# Usage: tests/bench/particles_vs_love.sh [build dir] [frames for LÖVE]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
frames=${2:-300}
if ! command -v love >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get install -y --no-install-recommends love
fi
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$build/tests/bench_particles"
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" timeout 300 love tests/bench/particles_love "$frames"
