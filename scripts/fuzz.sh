#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz": clang, libFuzzer, ASan and UBSan) and runs each one over
# its seed corpus and its regression inputs, then for SECONDS more of new inputs (default 10).
#   scripts/fuzz.sh [SECONDS]
# FUZZ_TARGETS="bmp region_file" picks targets (default: every tests/fuzz/*_fuzz.cpp);
# FUZZ_JOBS how many run at once (default: nproc, at most 6); FUZZ_WORK a folder that keeps the
# grown corpora and the failing inputs (default: a temporary folder, removed at the end).
# Exits 1 when any target found a failure: the input is kept in <work>/<target>/artifacts and
# its path printed; copy it into tests/fuzz/regressions/<target>/ once fixed.
# FUZZ_SEED fixes libFuzzer's random seed (default 0: a new one each run), so that a short run
# over the same corpus tries the same inputs each time.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-10}
build=build/fuzz
jobs=${FUZZ_JOBS:-$(nproc)}
if [ "$jobs" -gt 6 ]; then jobs=6; fi

# Warnings stay warnings here: clang warns of things GCC, the compiler of the other builds, does not.
cmake --preset fuzz -DSORVEL_WERROR=OFF >/dev/null
if ! cmake --build --preset fuzz -j "$jobs" >"$build/fuzz-build.log" 2>&1; then
  tail -40 "$build/fuzz-build.log" >&2
  echo "fuzz: the build failed (log $build/fuzz-build.log)" >&2
  exit 1
fi

targets=${FUZZ_TARGETS:-$(for f in tests/fuzz/*_fuzz.cpp; do n=${f##*/}; echo "${n%_fuzz.cpp}"; done)}
if [ -n "${FUZZ_WORK:-}" ]; then
  work=$FUZZ_WORK
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

# Inputs larger than the default 4 KiB: whole song files.
max_len() {
  case $1 in
    song_file) echo 270000 ;;
    *) echo 16384 ;;
  esac
}

run_target() {
  local name=$1 dir=$work/$1 log
  mkdir -p "$dir/corpus" "$dir/artifacts"
  log=$dir/log
  local seeds=tests/fuzz/corpus/$name regressions=tests/fuzz/regressions/$name
  local inputs=("$seeds")
  if [ -d "$regressions" ]; then inputs+=("$regressions"); fi
  # New inputs go to the first folder (the work copy); the tree's folders are only read.
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -seed="${FUZZ_SEED:-0}" -timeout=20 -rss_limit_mb=2560 \
    -max_len="$(max_len "$name")" -print_final_stats=1 -artifact_prefix="$dir/artifacts/" \
    "$dir/corpus" "${inputs[@]}" >"$log" 2>&1; then
    echo "fuzz $name: $(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') runs, ok"
  else
    echo "fuzz $name: FAILED (log $log, input $(ls "$dir"/artifacts/* 2>/dev/null | head -1))"
    tail -40 "$log" >&2
    return 1
  fi
}

status=0
running=0
pids=()
for name in $targets; do
  run_target "$name" &
  pids+=($!)
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
