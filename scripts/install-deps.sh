#!/bin/sh
# Installs the Debian packages a make target needs, and no more: each
# argument is a set below (run, test, bench, package, fuzz) or a package's
# own name; with none, the set of `make test`. Does nothing when all of them
# are there. With --list first, prints the packages instead.
set -eu
list=false
if [ "${1:-}" = "--list" ]; then
  list=true
  shift
fi
[ $# -eq 0 ] && set -- test
RUN="cmake ninja-build g++ make libncurses-dev"
TESTS="pkg-config libgtest-dev libgmock-dev libvterm-dev"
packages=""
for want in "$@"; do
  case "$want" in
    # The two programs: a compiler, the build tools and libtinfo's headers.
    run) packages="$packages $RUN" ;;
    # Every build of make test, the format check, the package's tests (dpkg,
    # lintian, man, vim, nano, bash) and the fuzzers.
    test) packages="$packages $RUN $TESTS ncurses-bin groff-base man-db clang libclang-rt-dev clang-format python3 dpkg-dev lintian vim nano bash-completion" ;;
    # The benchmarks, the peers they measure beside the editor, and time(1).
    bench) packages="$packages $RUN $TESTS python3 time nano vim" ;;
    package) packages="$packages $RUN dpkg-dev" ;;
    fuzz) packages="$packages $RUN pkg-config libvterm-dev clang libclang-rt-dev python3" ;;
    *) packages="$packages $want" ;;
  esac
done
if $list; then
  echo $packages | tr ' ' '\n' | sort -u | tr '\n' ' '
  echo
  exit 0
fi
missing=""
for p in $packages; do
  case " $missing " in *" $p "*) continue ;; esac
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
