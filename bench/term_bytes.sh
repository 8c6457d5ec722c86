#!/bin/bash
# Bytes the editor sends to an 80x25 xterm-256color terminal per scenario, and
# its CPU use when left alone, measured with ptybench (median of RUNS runs).
# Usage: bench/term_bytes.sh [BUILD_DIR] [OUT_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
out=${2:-$(mktemp -d)}
tools=${KX9_TOOLS:-$here/../../shared/tools}
bench="python3 $tools/ptybench.py"
gen="python3 $tools/nano-baseline/gen.py"
mkdir -p "$out"

# Every script first lets the three-second banner pass.
start() { printf 'sleep:3500\nwait:300\n'; }
load() { printf 'alt:l\ntext:%s\nkey:Enter\nwait:500\n' "$1"; }

{ start; printf 'phase:idle\nidle:10\n'; } >"$out/idle.keys"
{ printf 'phase:start\n'; start; } >"$out/start.keys"
{ start; printf 'phase:ins\nrepeat:20:key:Insert\n'; } >"$out/ins.keys"
{ start; grep -v '^only:' "$tools/nano-baseline/type.keys"; } >"$out/type.keys"
{ start; load f300.txt; cat "$tools/nano-baseline/cursor.keys"; } >"$out/cursor.keys"
{ start; load f3000.txt; cat "$tools/nano-baseline/pgdn.keys"; } >"$out/pgdn.keys"
# Down from line 0 to the bottom row of the text window, then scroll.
{ start; load f300.txt; printf 'repeat:22:key:Down\nwait:200\nphase:scroll\nrepeat:50:key:Down\n'; } \
  >"$out/scroll.keys"

for name in idle start ins type cursor pgdn scroll; do
  $bench --runs "${RUNS:-3}" --json "$out/$name.json" \
    --setup "$gen 300 f300.txt" --setup "$gen 3000 f3000.txt" \
    -s "$out/$name.keys" --cmd kx9edit "$build/kx9edit" >"$out/$name.txt" 2>"$out/$name.err"
done

python3 - "$out" <<'PY'
import json, sys, os
out = sys.argv[1]
print("%-8s %-8s %6s %9s %9s %8s" % ("script", "phase", "keys", "bytes", "B/key", "cpu_ms"))
for name in ["idle", "start", "ins", "type", "cursor", "pgdn", "scroll"]:
    doc = json.load(open(os.path.join(out, name + ".json")))
    for p in doc["results"][0]["median"]["phases"]:
        cpu = p.get("cpu_s")
        print("%-8s %-8s %6s %9s %9s %8s" % (name, p["name"], p.get("keys", "-"), p.get("bytes", "-"),
              p.get("bytes_per_key", "-"), "-" if cpu is None else round(cpu * 1000, 2)))
PY
