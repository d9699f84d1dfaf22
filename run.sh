#!/usr/bin/env bash
# Installs what is missing, builds the player and plays FILE (the demo song when none is given).
# The release build lives in build/release; build/sorvel is a link to its binary made by that build.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" >&2
if [ $# -eq 0 ]; then
  demo=build/release/resources/demo/sorvel-demo.spc
  if [ -f "$demo" ]; then
    exec build/sorvel --play "$demo"
  fi
  exec build/sorvel --help
fi
exec build/sorvel "$@"
