#!/bin/sh
# Fails when a C or C++ file of the tree differs from .clang-format. With --fix, formats them.
set -eu
cd "$(dirname "$0")/.."
command -v clang-format > /dev/null || { echo "needs clang-format" >&2; exit 2; }
if [ "${1:-}" = "--fix" ]; then
  git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format -i
else
  git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
fi
