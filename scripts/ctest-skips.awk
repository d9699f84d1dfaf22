#!/usr/bin/awk -f
# Reads ctest's JUnit file (--output-junit) and prints every test that did not run, with the reason
# its GoogleTest skip gave (the text after "file:line: Skipped").
function unescape(s) {
  gsub(/&quot;/, "\"", s); gsub(/&apos;/, "'", s); gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s)
  gsub(/&amp;/, "\\&", s)
  return s
}
/<testcase / {
  name = $0
  sub(/^.*<testcase name="/, "", name)
  sub(/".*$/, "", name)
  notrun = ($0 ~ /status="notrun"/)
  reason = ""
  grab = 0
  next
}
notrun && /: Skipped$/ { grab = 1; next }
grab && /^\[  SKIPPED \]/ { grab = 0; next }
grab { reason = reason (reason == "" ? "" : " ") $0; next }
/<\/testcase>/ {
  if (notrun) {
    if (reason == "") reason = "no reason given"
    printf "skipped  %s: %s\n", unescape(name), unescape(reason)
    skipped++
  }
  notrun = 0
}
END { if (skipped) printf "%d test(s) skipped\n", skipped }
