#!/usr/bin/env bash
# Installs the Debian packages Sorvel builds, runs and tests with. Idempotent:
# only what is missing is installed (as root, or through sudo).
set -euo pipefail

required=(
  build-essential cmake ninja-build pkg-config git
  libwxgtk3.2-dev libwxgtk-webview3.2-dev
  libpulse-dev libarchive-dev libglib2.0-dev libx11-dev libcairo2-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool imagemagick pulseaudio pulseaudio-utils trayer openbox
  sox valgrind
  dbus shared-mime-info xdg-utils desktop-file-utils
  # xdg-mime answers file types through `mimetype` outside a desktop session
  libfile-mimeinfo-perl
  # the Library's store; encoded renders (FLAC, Ogg Vorbis, Opus, MP3) and a decoder to check them
  libsqlite3-dev sqlite3 libsndfile1-dev flac
  # the fuzz preset (clang's libFuzzer with ASan/UBSan), the package's metainfo check and man page
  clang libclang-rt-14-dev appstream man-db
)
# The accurate plug-in core and the side-by-side benchmark build only when it is there.
optional=(libgme-dev)

missing() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || echo "$p"
  done
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; elif command -v sudo >/dev/null; then sudo "$@"; else
    echo "install-deps: need root (or sudo) to install: $*" >&2; return 1; fi
}

need=($(missing "${required[@]}"))
want=($(missing "${optional[@]}"))
if [ ${#need[@]} -eq 0 ] && [ ${#want[@]} -eq 0 ]; then
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
# -q keeps apt's own lines (what it fetches, unpacks and sets up) and drops the progress bars,
# so a log shows what happened and where it stopped.
echo "install-deps: missing ${need[*]} ${want[*]}; updating the package lists" >&2
as_root apt-get -q update
if [ ${#need[@]} -gt 0 ]; then
  echo "install-deps: installing ${need[*]}" >&2
  as_root apt-get -q -y install --no-install-recommends "${need[@]}"
fi
if [ ${#want[@]} -gt 0 ]; then
  echo "install-deps: installing the optional ${want[*]}" >&2
  as_root apt-get -q -y install --no-install-recommends "${want[@]}" ||
    echo "install-deps: optional ${want[*]} not installed; the libgme plug-in is skipped" >&2
fi
