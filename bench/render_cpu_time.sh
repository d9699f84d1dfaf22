#!/bin/sh
# CPU time of whole-process renders: each song rendered for SECONDS seconds by
# `sorvel --render`, pinned to one core, RUNS times; prints the median user +
# system time per song. The output of the first run is kept beside the others'
# so that two binaries (or SORVEL_TRANSLATE=0 and 1) can be compared byte for
# byte with cmp.
#
#   bench/render_cpu_time.sh SORVEL OUTDIR [SECONDS] [RUNS] [CORE] SONG.spc...
set -eu
if [ $# -lt 3 ]; then
  echo "usage: $0 SORVEL OUTDIR [SECONDS] [RUNS] [CORE] SONG.spc..." >&2
  exit 2
fi
sorvel=$1
out=$2
shift 2
seconds=120
runs=3
core=0
case ${1-} in *[!0-9]* | '') ;; *) seconds=$1; shift ;; esac
case ${1-} in *[!0-9]* | '') ;; *) runs=$1; shift ;; esac
case ${1-} in *[!0-9]* | '') ;; *) core=$1; shift ;; esac
mkdir -p "$out"
for song in "$@"; do
  name=$(basename "$song" .spc)
  times=""
  run=1
  while [ "$run" -le "$runs" ]; do
    /usr/bin/time -o "$out/.time" -f "%U %S" taskset -c "$core" "$sorvel" --render "$song" \
      -o "$out/$name.wav" --seconds "$seconds" >/dev/null
    t=$(tail -1 "$out/.time" | awk '{ printf "%.2f", $1 + $2 }')
    times="$times $t"
    run=$((run + 1))
  done
  median=$(echo "$times" | tr ' ' '\n' | grep . | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
  printf '%-28s %8s s  (%s)\n' "$name" "$median" "$(echo $times)"
done
