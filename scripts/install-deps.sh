#!/bin/sh
# Installs the Debian packages the build, the tests and the fuzzers need (the
# package's tests take dpkg-dev, lintian, vim, nano and bash-completion), or
# the ones named as arguments (`make bench`: nano and vim, the editors the
# terminal benchmark measures beside this one). Does nothing when all of them
# are there.
set -eu
PACKAGES="${*:-cmake ninja-build g++ make pkg-config libgtest-dev libgmock-dev libvterm-dev libncurses-dev ncurses-bin groff-base man-db clang libclang-rt-dev clang-format python3 dpkg-dev lintian vim nano bash-completion}"
missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
$SUDO apt-get update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
