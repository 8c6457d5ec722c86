#!/bin/sh
# Installs the programs the terminal benchmark measures the editor against
# (nano and vim, from Debian's packages) when they are missing. Only `make
# bench` needs them; the build and the tests do not.
set -eu
missing=""
for p in nano vim; do
  command -v "$p" >/dev/null 2>&1 || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
$SUDO apt-get update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
