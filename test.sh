#!/usr/bin/env bash
# Installs what is missing, builds every preset the tests need and runs them all.
# The release build runs the whole suite; the sanitizer builds run the unit tests.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

jobs=$(nproc)
status=0

run_preset() {
  local preset=$1 filter=${2:-}
  echo "=== $preset: configure and build" >&2
  cmake --preset "$preset" -DSORVEL_WERROR=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset: tests" >&2
  if [ -n "$filter" ]; then
    ctest --preset "$preset" -j "$jobs" --timeout 600 -R "$filter" || status=1
  else
    ctest --preset "$preset" -j "$jobs" --timeout 600 || status=1
  fi
}

presets=${SORVEL_TEST_PRESETS:-release asan tsan}
for preset in $presets; do
  case $preset in
    release) run_preset release ;;
    asan) ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 run_preset asan '^unit_' ;;
    tsan) TSAN_OPTIONS=halt_on_error=1 run_preset tsan 'Concurren|Thread|Driver|Control|Plugin' ;;
    *) echo "test.sh: unknown preset $preset" >&2; exit 2 ;;
  esac
done
exit $status
