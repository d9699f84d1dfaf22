#!/usr/bin/env bash
# Installs what is missing, builds the player and plays FILE (the demo song when none is given):
# in the player window on a desktop, headless without one.
# The release build lives in build/release; build/sorvel is a link to its binary made by that build.
# The build runs in the project's folder; the player runs in the caller's, so that a relative
# FILE (or any other path on the command line) means what it means where it was typed.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
(
  cd "$root"
  ./scripts/install-deps.sh
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)" >&2
)
sorvel=$root/build/sorvel
demo=$root/build/release/resources/demo/sorvel-demo.spc
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  # A desktop: the player window.
  if [ $# -eq 0 ] && [ -f "$demo" ]; then
    exec "$sorvel" "$demo"
  fi
  exec "$sorvel" "$@"
fi
# No desktop: play headless.
if [ $# -eq 0 ]; then
  if [ -f "$demo" ]; then
    exec "$sorvel" --play "$demo"
  fi
  exec "$sorvel" --help
fi
case $1 in
  -*) exec "$sorvel" "$@" ;;
  *) exec "$sorvel" --play "$@" ;;
esac
