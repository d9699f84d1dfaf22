#!/usr/bin/env bash
# Installs what is missing, builds the player and plays FILE (the demo song when none is given):
# in the player window on a desktop, headless without one.
# The release build lives in build/release; build/sorvel is a link to its binary made by that build.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" >&2
demo=build/release/resources/demo/sorvel-demo.spc
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  # A desktop: the player window.
  if [ $# -eq 0 ] && [ -f "$demo" ]; then
    exec build/sorvel "$demo"
  fi
  exec build/sorvel "$@"
fi
# No desktop: play headless.
if [ $# -eq 0 ]; then
  if [ -f "$demo" ]; then
    exec build/sorvel --play "$demo"
  fi
  exec build/sorvel --help
fi
case $1 in
  -*) exec build/sorvel "$@" ;;
  *) exec build/sorvel --play "$@" ;;
esac
