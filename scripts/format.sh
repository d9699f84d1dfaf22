#!/usr/bin/env bash
# Formats the C++ files changed since a commit (default HEAD: the work not yet committed, staged or
# not, and new files git does not ignore) with the repository's .clang-format.
#   scripts/format.sh            format them in place
#   scripts/format.sh --check    list the files that would change; exit 1 if any
#   scripts/format.sh main       compare with another commit instead of HEAD
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
base=HEAD
for arg in "$@"; do
  case $arg in
    --check) check=1 ;;
    -h | --help) sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) base=$arg ;;
  esac
done

command -v clang-format >/dev/null || { echo "format.sh: clang-format is not installed" >&2; exit 2; }

mapfile -t files < <({
  git diff --name-only --diff-filter=ACMR "$base" -- '*.cpp' '*.h' '*.inc'
  git ls-files --others --exclude-standard -- '*.cpp' '*.h' '*.inc'
} | sort -u)

[ ${#files[@]} -gt 0 ] || exit 0
if [ $check -eq 1 ]; then
  status=0
  for f in "${files[@]}"; do
    clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || { echo "$f"; status=1; }
  done
  exit $status
fi
clang-format -i "${files[@]}"
