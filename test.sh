#!/usr/bin/env bash
# Installs what is missing, builds every preset the tests need and runs them (the CI entry point).
# Which tests a preset runs is chosen by ctest labels in CMakePresets.json: release runs every test
# (unit, e2e, gui), asan the unit tests, tsan the tests labelled "threads" (these two build the unit
# test programs alone: target sorvel_unit_tests). "fuzz" builds the fuzz
# targets and runs each over its seed corpus and regression inputs, then SORVEL_FUZZ_SECONDS (5)
# seconds of new inputs (scripts/fuzz.sh).
# SORVEL_TEST_PRESETS="release asan" chooses presets; SORVEL_TEST_JOBS the parallel jobs (nproc).
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

jobs=${SORVEL_TEST_JOBS:-$(nproc)}
status=0
skipped_list=$(mktemp)
trap 'rm -f "$skipped_list"' EXIT

run_preset() {
  local preset=$1 junit started=$SECONDS
  echo "=== $preset: configure and build" >&2
  cmake --preset "$preset" -DSORVEL_WERROR=ON >/dev/null
  # The sanitizer presets run unit tests alone (their filters in CMakePresets.json): they build
  # only those programs and what they need.
  local target=()
  case $preset in asan | tsan) target=(--target sorvel_unit_tests) ;; esac
  cmake --build --preset "$preset" -j "$jobs" "${target[@]}"
  echo "=== $preset: tests" >&2
  junit=$PWD/build/$preset/ctest-junit.xml
  rm -f "$junit"
  # One line per test; the whole output of a test that fails.
  ctest --preset "$preset" -j "$jobs" --output-junit "$junit" | awk -f scripts/ctest-lines.awk || status=1
  if [ -f "$junit" ]; then
    awk -f scripts/ctest-skips.awk "$junit" | sed "s/^/[$preset] /" >>"$skipped_list"
  fi
  echo "=== $preset: done in $((SECONDS - started)) s" >&2
}

run_fuzz() {
  local started=$SECONDS
  echo "=== fuzz: build and run every target" >&2
  # A fixed seed: the same corpus gives the same few seconds of inputs on every run, so a run
  # fails for a change in the code, never by the luck of the draw.
  FUZZ_JOBS=$jobs FUZZ_SEED=${FUZZ_SEED:-1} ./scripts/fuzz.sh "${SORVEL_FUZZ_SECONDS:-5}" || status=1
  echo "=== fuzz: done in $((SECONDS - started)) s" >&2
}

presets=${SORVEL_TEST_PRESETS:-release asan tsan fuzz}
for preset in $presets; do
  case $preset in
    release | asan | tsan) run_preset "$preset" ;;
    fuzz) run_fuzz ;;
    *) echo "test.sh: unknown preset $preset" >&2; exit 2 ;;
  esac
done

echo "=== summary" >&2
if [ -s "$skipped_list" ]; then cat "$skipped_list"; fi
if [ $status -eq 0 ]; then echo "all tests passed ($presets)"; else echo "some tests FAILED (see above)"; fi
exit $status
