#!/usr/bin/env bash
# Sets up, builds and runs every test under Xvfb, then builds and runs the
# tests again with AddressSanitizer and UndefinedBehaviorSanitizer.
# Usage: scripts/test.sh [ctest arguments...]   e.g. scripts/test.sh -R Format
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/setup.sh

jobs=$(nproc)
memory_gib=$(( $(awk '/^MemTotal:/ { print $2 }' /proc/meminfo) / 1048576 ))
# Tests mostly wait (editor starts, X input, pages): three at a time per
# core, with the gigabytes of memory each may need (large imports, pages;
# about twice as much under the sanitizers).
test_jobs() {  # gigabytes per test
  local n=$(( jobs * 3 )) fit=$(( memory_gib / $1 ))
  (( n > fit )) && n=$fit
  echo $(( n > 1 ? n : 1 ))
}

# Sandbox for the programs the tests start: own HOME and project folder,
# audio mixed to nowhere, and a stub zenity first on PATH so no dialog blocks.
sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
export HOME="$sandbox/home" QEL_PROJECT="$sandbox/project"
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$HOME" "$QEL_PROJECT"
export ALSOFT_DRIVERS=null ALSOFT_LOGLEVEL=0
export PATH="$root/tests/support/stubs:$PATH"

run_suite() {  # build-dir, gigabytes per test, extra cmake args...
  local dir=$1 gib=$2; shift 2
  cmake -S . -B "$dir" -DQEL_BUILD_TESTS=ON -DQEL_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  # The build's gigabytes go to disk first: a test's own sync of a small
  # file would otherwise wait behind them, for minutes on a slow disk.
  sync
  xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
    ctest --test-dir "$dir" --output-on-failure -j "$(test_jobs "$gib")" "${CTEST_ARGS[@]}"
}
CTEST_ARGS=("$@")

echo "== Tests =="
run_suite build 1
echo "== Tests with AddressSanitizer and UndefinedBehaviorSanitizer (no build-time assets folder) =="
# Leak checks stay on; processes that load the GL driver skip them
# (tests/support/LeakCheck.cpp), the driver's own libraries are suppressed.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_suite build-asan 2 -DQEL_SANITIZE=ON -DQEL_BUILD_ASSETS_DIR= -DCMAKE_BUILD_TYPE=Debug
