#!/usr/bin/env bash
# Kills the player with SIGKILL while it rewrites the profile and while a Library scan runs, many
# times over, then checks what a crash may never leave behind: a profile that does not read (cut
# short or mixed), a Library that does not open or fails SQLite's integrity check, a temporary
# file beside either.
#   scripts/kill-test.sh [KILLS] [SORVEL]    (defaults: 300 and build/sorvel)
# Runs in a private home (XDG folders of its own); the user's profile and Library are untouched.
set -euo pipefail
cd "$(dirname "$0")/.."

kills=${1:-300}
sorvel=$(realpath "${2:-build/sorvel}")
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache
export XDG_RUNTIME_DIR=$home/run SORVEL_AUDIO=null
mkdir -p "$XDG_CONFIG_HOME/sorvel" "$XDG_RUNTIME_DIR" "$home/songs"
chmod 700 "$XDG_RUNTIME_DIR"
profile=$XDG_CONFIG_HOME/sorvel/sorvel.INI

# A song whose --play writes the profile (the song's "Label" as it starts, and its removal at the
# end), and songs for the Library.
song=$home/songs/kill.spc
build/release/resources/demo/sorvel_demo_gen "$song" >/dev/null 2>&1 ||
  cp build/release/resources/demo/sorvel-demo.spc "$song"
for n in $(seq 1 40); do
  mkdir -p "$home/songs/game$((n % 8))"
  cp "$song" "$home/songs/game$((n % 8))/track$n.spc"
done

# A large profile, so that each rewrite takes long enough to be killed half-way; its last line is
# the check that a whole file is there.
{
  echo "[Settings]"
  for n in $(seq 1 6000); do echo "Filler$n=the quick brown fox jumps over the lazy dog $n"; done
  echo "[KillTest]"
  echo "Last=whole"
} >"$profile"
lines=$(wc -l <"$profile")
# Dated in the past, so that any rewrite shows in its time (an inode number would not do: a freed
# one comes back for the next file).
touch -d '2000-01-01 00:00:00' "$profile"
first_time=$(stat -c %Y "$profile")

failures=0
fail() {
  echo "kill-test: $*" >&2
  failures=$((failures + 1))
}

check_profile() {
  if [ "$(tail -n 1 "$profile" | tr -d '\r')" != "Last=whole" ]; then fail "the profile was cut short ($1)"; fi
  local now
  now=$(wc -l <"$profile")
  # The writes add at most the few keys --play stores.
  if [ "$now" -lt "$lines" ] || [ "$now" -gt $((lines + 3)) ]; then fail "the profile has $now lines ($1)"; fi
  if [ "$(grep -c '^Filler' "$profile")" -ne 6000 ]; then fail "the profile lost lines ($1)"; fi
}

# Random delays from 0 to 199 ms cover start-up, the reads and the first rewrites.
kill_after() {
  local pid=$1 delay
  delay=$(printf '0.%03d' $((RANDOM % 200)))
  sleep "$delay"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

echo "kill-test: $kills kills while the profile is written" >&2
for n in $(seq 1 "$kills"); do
  "$sorvel" --play "$song" --seconds 1 >/dev/null 2>&1 &
  kill_after $!
  check_profile "kill $n"
done
# Each rewrite renames a new file over the profile: a profile still of its first date was never
# written, and the test would prove nothing.
[ "$(stat -c %Y "$profile")" != "$first_time" ] || fail "no run got as far as writing the profile"
# A run that is not killed clears what the killed writers left.
"$sorvel" --play "$song" --seconds 1 >/dev/null 2>&1 || fail "--play failed after the kills"
check_profile "after the kills"
# Temporary files ("NAME.tmp-PID-N") below the folders given; a missing folder holds none.
temp_files() {
  local folder count=0
  for folder in "$@"; do
    if [ -d "$folder" ]; then count=$((count + $(find "$folder" -name '*.tmp-*' | wc -l))); fi
  done
  echo "$count"
}

leftovers=$(temp_files "$XDG_CONFIG_HOME")
[ "$leftovers" -eq 0 ] || fail "$leftovers temporary files are left beside the profile"

if "$sorvel" --library add "$home/songs" >/dev/null 2>&1; then
  echo "kill-test: $kills kills while the Library scans" >&2
  for n in $(seq 1 "$kills"); do
    # Every few kills a song changes, so that scans have something to write.
    if [ $((n % 5)) -eq 0 ]; then touch "$home/songs/game$((n % 8))/track$((n % 40 + 1)).spc"; fi
    "$sorvel" --library scan >/dev/null 2>&1 &
    kill_after $!
  done
  "$sorvel" --library scan >/dev/null 2>&1 || fail "a scan after the kills failed"
  library_db=$(find "$XDG_DATA_HOME" -type f \( -name '*.db' -o -name '*.sqlite' \) | head -1)
  if [ -z "$library_db" ]; then
    fail "no Library database was made"
  else
    result=$(sqlite3 "$library_db" 'PRAGMA integrity_check;' 2>&1)
    [ "$result" = "ok" ] || fail "the Library fails its integrity check: $result"
    "$sorvel" --library find track >/dev/null 2>&1 || fail "the Library does not answer after the kills"
  fi
  leftovers=$(temp_files "$XDG_DATA_HOME" "$XDG_CACHE_HOME")
  [ "$leftovers" -eq 0 ] || fail "$leftovers temporary files are left beside the Library"
else
  echo "kill-test: this sorvel has no Library (--library add failed); only the profile was tested" >&2
fi

if [ "$failures" -eq 0 ]; then
  echo "kill-test: passed"
else
  echo "kill-test: $failures failures"
  exit 1
fi
