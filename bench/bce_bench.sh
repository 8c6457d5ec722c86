#!/bin/sh
# Bytes per key with and without back-colour erase: the four scenarios of
# term_bytes.sh (typing, cursor, PgDn, one-line scroll) on xterm-256color and
# on the same entry with bce taken out, side by side (median of RUNS runs).
# Usage: bench/bce_bench.sh [BUILD_DIR] [OUT_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
out=${2:-$(mktemp -d "${TMPDIR:-/tmp}/kx9bce-XXXXXX")}
bench="python3 $here/ptydrive.py"
gen="python3 $here/ptydrive.py gen"
mkdir -p "$out/terminfo"

# xterm-256color without bce, compiled into the run's own directory.
printf 'xterm-nobce|xterm-256color without bce,\n\tbce@, use=xterm-256color,\n' >"$out/nobce.src"
tic -o "$out/terminfo" "$out/nobce.src"

start() { printf 'sleep:3500\nwait:300\n'; }
load() { printf 'alt:l\ntext:%s\nkey:Enter\nwait:500\n' "$1"; }
{ start; grep -v '^only:' "$here/keys/type.keys"; } >"$out/type.keys"
{ start; load f300.txt; cat "$here/keys/cursor.keys"; } >"$out/cursor.keys"
{ start; load f3000.txt; cat "$here/keys/pgdn.keys"; } >"$out/pgdn.keys"
{ start; load f300.txt; printf 'repeat:22:key:Down\nwait:200\nphase:scroll\nrepeat:50:key:Down\n'; } \
  >"$out/scroll.keys"

for name in type cursor pgdn scroll; do
  for term in xterm-256color xterm-nobce; do
    $bench --runs "${RUNS:-3}" --json "$out/$name-$term.json" --term "$term" \
      --env "TERMINFO=$out/terminfo" \
      --setup "$gen 300 f300.txt" --setup "$gen 3000 f3000.txt" \
      -s "$out/$name.keys" --cmd kx9edit "$build/kx9edit" >"$out/$name-$term.txt" 2>"$out/$name-$term.err"
  done
done

python3 - "$out" <<'PY'
import json, os, sys
out = sys.argv[1]
def phase(name, term):
    doc = json.load(open(os.path.join(out, "%s-%s.json" % (name, term))))
    phases = doc["results"][0]["median"]["phases"]
    return phases[-1]
print("%-8s %6s %12s %12s" % ("scenario", "keys", "B/key_bce", "B/key_nobce"))
for name in ["type", "cursor", "pgdn", "scroll"]:
    a, b = phase(name, "xterm-256color"), phase(name, "xterm-nobce")
    print("%-8s %6s %12s %12s" % (name, a.get("keys", "-"), a.get("bytes_per_key", "-"),
                                  b.get("bytes_per_key", "-")))
PY
