#!/bin/sh
# Every C++ file of the repository (or the files named) formatted as
# .clang-format says. clang-format 14 may exit 0 with -Werror and findings,
# so its messages decide, not only its status. First it shows that a
# misformatted sample fails, so that a check which finds nothing is known to
# be able to find something.
set -eu
cd "$(dirname "$0")/.."

# Nonzero when clang-format finds anything in the files given (or stdin).
findings() {
  out=$(clang-format --dry-run -Werror "$@" 2>&1) && status=0 || status=$?
  [ -n "$out" ] && printf '%s\n' "$out" | head -60
  [ "$status" -ne 0 ] || [ -n "$out" ]
}

if ! printf 'int  main( ){return 0;}\n' |
  findings --assume-filename=scripts/format-sample.cpp >/dev/null; then
  echo "format-check: a misformatted sample passed; the check cannot be trusted" >&2
  exit 2
fi

if [ "$#" -gt 0 ]; then
  files="$*"
elif [ -d .git ] || [ -f .git ]; then
  files=$(git ls-files '*.cpp' '*.h')
else
  files=$(find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
# shellcheck disable=SC2086
if findings $files >&2; then
  echo "format-check: not formatted as .clang-format says (clang-format -i FILE fixes it)" >&2
  exit 1
fi
echo "format-check: $(echo "$files" | wc -w) files formatted"
