#!/usr/bin/env bash
# Lays out every C++ and C file of the tree with clang-format and the tree's
# .clang-format. With --check, changes nothing and fails naming each file
# that differs (what scripts/test.sh runs).
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode=(-i)
if [ "${1:-}" = "--check" ]; then
  mode=(--dry-run --Werror)
elif [ $# -gt 0 ]; then
  echo "usage: scripts/format.sh [--check]" >&2
  exit 2
fi

if ! command -v clang-format >/dev/null 2>&1; then
  echo "format: clang-format is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi

files=()
mapfile -d '' files < <(find "$ROOT" \( -path "$ROOT/build" -o -path "$ROOT/out" -o -path "$ROOT/.git" \) -prune \
  -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0 | sort -z)
if [ ${#files[@]} -eq 0 ]; then
  echo "format: no C++ files under $ROOT" >&2
  exit 1
fi

printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 40 clang-format "${mode[@]}"
status=$?
if [ "${mode[0]}" = "-i" ]; then
  [ "$status" -eq 0 ] && echo "format: laid out ${#files[@]} files"
elif [ "$status" -eq 0 ]; then
  echo "format: all ${#files[@]} files are laid out as .clang-format says"
else
  echo "format: the files named above differ from .clang-format's layout; run scripts/format.sh" >&2
fi
exit "$status"
