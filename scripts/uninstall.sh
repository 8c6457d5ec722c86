#!/bin/sh
# make uninstall: removes every file of the install's manifest, then each
# directory the install made (install_dirs.txt beside it), deepest first,
# where it is empty; $DESTDIR as the install had it.
# Usage: scripts/uninstall.sh INSTALL_BUILD
set -eu
build=${1:?usage: uninstall.sh INSTALL_BUILD}
manifest="$build/install_manifest.txt"
[ -f "$manifest" ] || { echo "uninstall: nothing installed from $build ($manifest missing)" >&2; exit 1; }
while read -r file || [ -n "$file" ]; do
  [ -n "$file" ] || continue
  if [ -e "${DESTDIR:-}$file" ] || [ -L "${DESTDIR:-}$file" ]; then
    rm -f "${DESTDIR:-}$file"
    echo "removed ${DESTDIR:-}$file"
  fi
done <"$manifest"
if [ -f "$build/install_dirs.txt" ]; then
  sort -r "$build/install_dirs.txt" | while read -r dir; do
    rmdir "${DESTDIR:-}$dir" 2>/dev/null && echo "removed ${DESTDIR:-}$dir/" || true
  done
fi
rm -f "$manifest" "$build/install_dirs.txt"
