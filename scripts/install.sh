#!/bin/sh
# make install: the programs and their files under the build's prefix (and
# $DESTDIR, when set). Beside the install's own manifest it keeps the
# directories the install made, so that make uninstall can take them away
# again and leave those that were there before.
# Usage: scripts/install.sh INSTALL_BUILD
set -eu
build=${1:?usage: install.sh INSTALL_BUILD}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT INT TERM
# Where each file goes, learnt from an install into an empty directory.
DESTDIR=$stage cmake --install "$build" >/dev/null
made="$build/install_dirs.txt"
: >"$made"
(cd "$stage" && find . -mindepth 1 -type d | sed 's|^\.||' | sort) | while read -r dir; do
  [ -e "${DESTDIR:-}$dir" ] || echo "$dir" >>"$made"
done
cmake --install "$build"
