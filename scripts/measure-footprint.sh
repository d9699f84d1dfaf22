#!/bin/bash
# The player's footprint, measured the way a user meets it, in a private session (own
# HOME, runtime folder, PulseAudio null sink, Xvfb display with openbox):
#   --play   shared libraries mapped, resident memory after 2 s, time from exec to the
#            first connection to the sound server and to the first sound handed to it,
#            wake-ups (voluntary context switches of all threads: each is a sleep that ended)
#            and CPU per second over a window of playing
#   window   time from start until the window is mapped (polled with xdotool), CPU and
#            wake-ups while stopped and while playing
# Usage: scripts/measure-footprint.sh [BINARY] [SONG] [SECONDS]
#   BINARY   default build/release/sorvel; SONG default the shared Twinkle.spc;
#   SECONDS  the length of each CPU and wake-up window (default 30).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
binary=$(realpath "${1:-$here/build/release/sorvel}")
song=$(realpath "${2:-$here/../shared/fixtures/spc/Twinkle.spc}")
window_seconds=${3:-30}
hz=$(getconf CLK_TCK)

for tool in Xvfb openbox xdotool pulseaudio pactl cc python3; do
  command -v "$tool" >/dev/null || { echo "measure-footprint: $tool is needed" >&2; exit 1; }
done

scratch=$(mktemp -d /tmp/sorvel-footprint-XXXXXX)
children=()
cleanup() {
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

export HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/run XDG_CONFIG_HOME=$scratch/home/.config
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset PULSE_SERVER PULSE_SINK SORVEL_AUDIO DBUS_SESSION_BUS_ADDRESS

pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no --disable-shm=yes \
  --log-target=file:"$scratch/pulse.log" \
  --load="module-null-sink sink_name=footprint rate=32000 channels=2" \
  --load=module-native-protocol-unix 2>/dev/null &
children+=($!)
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
children+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -1 "$scratch/display")
openbox --sm-disable 2>/dev/null &
children+=($!)
sleep 0.5

# Sums utime+stime (ticks), and the voluntary context switches of every thread of a process.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ {n += $2} END {print n + 0}'
}
# CPU share of one core (%) and wake-ups per second over the window.
sample() {
  local pid=$1 t0 s0 t1 s1
  t0=$(cpu_ticks "$pid"); s0=$(switches "$pid")
  sleep "$window_seconds"
  t1=$(cpu_ticks "$pid"); s1=$(switches "$pid")
  awk -v dt=$((t1 - t0)) -v ds=$((s1 - s0)) -v hz="$hz" -v w="$window_seconds" \
    'BEGIN {printf "cpu %.2f %% of a core, %.1f wake-ups/s\n", 100 * dt / hz / w, ds / w}'
}
rss_kb() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }
libraries() { awk '$6 ~ /\.so/ {print $6}' "/proc/$1/maps" | sort -u | wc -l; }
toolkit_mapped() { if grep -qE 'libgtk|libwx_' "/proc/$1/maps"; then echo yes; else echo no; fi; }

echo "binary: $binary"
echo "song:   $song"

# --- --play ---------------------------------------------------------------------
"$binary" --play "$song" --seconds $((window_seconds + 10)) >/dev/null 2>&1 &
pid=$!; children+=($pid)
sleep 2
echo "--play: $(libraries $pid) shared libraries, toolkit mapped: $(toolkit_mapped $pid), resident $(( $(rss_kb $pid) / 1024 )) MB ($(rss_kb $pid) kB)"
echo "--play: $(sample $pid)"
kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true

# First sound: a small preloaded library notes, on the monotonic clock, the first
# connect() to the sound server and the first pa_stream_write (sound handed to it);
# the launcher notes the clock just before it execs the player. Median of five starts.
cat >"$scratch/first_sound.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
static void note(const char* what) {
  const char* t0 = getenv("FOOTPRINT_T0");
  const char* out = getenv("FOOTPRINT_OUT");
  if (!t0 || !out) return;
  FILE* f = fopen(out, "a");
  if (!f) return;
  fprintf(f, "%s %.2f\n", what, now_ms() - atof(t0) / 1e6);
  fclose(f);
}
int connect(int fd, const struct sockaddr* addr, socklen_t len) {
  static int (*real)(int, const struct sockaddr*, socklen_t);
  static int seen;
  if (!real) real = dlsym(RTLD_NEXT, "connect");
  if (!seen && addr && addr->sa_family == AF_UNIX && strstr(((const struct sockaddr_un*)addr)->sun_path, "pulse")) {
    seen = 1;
    note("connect");
  }
  return real(fd, addr, len);
}
int pa_stream_write(void* s, const void* data, size_t n, void (*free_cb)(void*), long long offset, int mode) {
  static int (*real)(void*, const void*, size_t, void (*)(void*), long long, int);
  static int seen;
  if (!real) real = dlsym(RTLD_NEXT, "pa_stream_write");
  if (!seen) {
    seen = 1;
    note("write");
  }
  return real(s, data, n, free_cb, offset, mode);
}
C
cc -O2 -shared -fPIC -o "$scratch/first_sound.so" "$scratch/first_sound.c" -ldl
connects=(); writes=()
for _ in 1 2 3 4 5; do
  rm -f "$scratch/first"
  FOOTPRINT_OUT=$scratch/first LD_PRELOAD=$scratch/first_sound.so python3 -c '
import os, sys, time
os.environ["FOOTPRINT_T0"] = str(time.clock_gettime_ns(time.CLOCK_MONOTONIC))
os.execv(sys.argv[1], sys.argv[1:])' "$binary" --play "$song" --seconds 1 >/dev/null 2>&1 || true
  connects+=("$(awk '$1 == "connect" {print $2; exit}' "$scratch/first")")
  writes+=("$(awk '$1 == "write" {print $2; exit}' "$scratch/first")")
done
median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }
echo "--play: start to the sound server (ms): ${connects[*]}; median $(median "${connects[@]}")"
echo "--play: start to the first sound handed to it (ms): ${writes[*]}; median $(median "${writes[@]}")"

# --- the window -----------------------------------------------------------------
maps=()
for _ in 1 2 3; do
  start=$(date +%s%N)
  "$binary" >/dev/null 2>&1 &
  pid=$!; children+=($pid)
  until xdotool search --onlyvisible --name '^Sorvel$' >/dev/null 2>&1; do
    kill -0 $pid 2>/dev/null || break
  done
  maps+=("$(( ($(date +%s%N) - start) / 1000000 ))")
  sleep 1
  kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true
done
echo "window: start to mapped (ms, three runs): ${maps[*]}"

"$binary" >/dev/null 2>&1 &
pid=$!; children+=($pid)
until xdotool search --onlyvisible --name '^Sorvel$' >/dev/null 2>&1; do sleep 0.05; done
sleep 3
echo "window stopped: resident $(( $(rss_kb $pid) / 1024 )) MB, $(sample $pid)"
kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true

"$binary" "$song" >/dev/null 2>&1 &
pid=$!; children+=($pid)
until xdotool search --onlyvisible --name 'Sorvel' >/dev/null 2>&1; do sleep 0.05; done
sleep 3
echo "window playing: $(sample $pid)"
kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true
