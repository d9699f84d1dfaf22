#!/usr/bin/awk -f
# Filters `ctest --output-on-failure` into one short line per test: the result, the count and the
# name, without ctest's padding; a failing test's output and ctest's own summary pass through whole.
# The "Start" lines are dropped (with -j they are interleaved and say nothing the result line does not).
/^ *Start +[0-9]+: / { next }
/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: / {
  line = $0
  sub(/^ */, "", line)
  count = line
  sub(/ .*/, "", count)
  sub(/^[^:]*: /, "", line)
  seconds = ""
  if (match(line, /[0-9.]+ sec$/)) {
    seconds = substr(line, RSTART, RLENGTH - 4)
    line = substr(line, 1, RSTART - 1)
  }
  if (!match(line, / *\.\.+ *\**/)) { print; fflush(); next }
  name = substr(line, 1, RSTART - 1)
  result = substr(line, RSTART + RLENGTH)
  sub(/ +$/, "", result)
  if (result == "Passed") result = "ok"
  else if (result == "Skipped") result = "skipped"
  else if (result == "Failed") result = "FAILED"
  else result = "FAILED (" result ")"
  printf "%-8s %s %s (%s s)\n", result, count, name, seconds
  fflush()
  next
}
{ print; fflush() }
