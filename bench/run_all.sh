#!/bin/sh
# Runs every benchmark of the project and prints one table of their figures.
# Usage: bench/run_all.sh BUILD_DIR   (a Release build; `make bench` makes one)
#
# Each benchmark prints "name: value unit" lines, or a table with a header
# line; both are gathered. Raw outputs stay in $KX9_BENCH_OUT (a temporary
# directory unless set). A benchmark that fails is listed as failed and makes
# the whole run fail, after the others have run.
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run_all.sh BUILD_DIR}" && pwd)
out=${KX9_BENCH_OUT:-$(mktemp -d "${TMPDIR:-/tmp}/kx9bench-all-XXXXXX")}
mkdir -p "$out"
status=0
ran=""

run() {
  name=$1
  shift
  echo "== $name" >&2
  if "$@" >"$out/$name.txt" 2>"$out/$name.err"; then
    ran="$ran $name"
  else
    echo "!! $name failed (see $out/$name.err)" >&2
    tail -5 "$out/$name.err" >&2
    echo "failed" >"$out/$name.failed"
    ran="$ran $name"
    status=1
  fi
}

# Key loop keys per second (scripted keyboard, no terminal).
for bin in "$build"/bench/keyloop_bench "$build"/keyloop_bench; do
  if [ -x "$bin" ]; then run keyloop "$bin"; break; fi
done
# Load and save at 10,000, 100,000 and 1,000,000 lines against cat and cp;
# peak memory per line.
[ -f "$here/loadsave_bench.sh" ] && run loadsave sh "$here/loadsave_bench.sh" "$build"
# Assembling the same sizes against cat.
[ -f "$here/asm_bench.sh" ] && run asm sh "$here/asm_bench.sh" "$build"
# Bytes and CPU per key in a real pseudo-terminal beside nano and vim, and idle CPU.
[ -f "$here/term_bytes.sh" ] && run term_bytes bash "$here/term_bytes.sh" "$build" "$out/term_bytes"
# Whatever else the bench folder gains: bench/*_bench programs and scripts.
for extra in "$build"/bench/*_bench "$here"/*_bench.sh; do
  [ -e "$extra" ] || continue
  name=$(basename "$extra" .sh)
  case "$name" in keyloop_bench | loadsave_bench | asm_bench) continue ;; esac
  if [ -x "$extra" ] && [ "${extra%.sh}" = "$extra" ]; then run "$name" "$extra"; else run "$name" sh "$extra" "$build"; fi
done

python3 - "$out" $ran <<'PY'
import os, re, sys

out, names = sys.argv[1], sys.argv[2:]
pair = re.compile(r"^\s*([A-Za-z][\w./-]*):\s+(-?[0-9][0-9.,eE+-]*)\s*(.*)$")

def is_value(tok):
    return tok == "-" or re.fullmatch(r"-?[0-9][0-9.,eE+-]*", tok) is not None

def unit_of(header):
    h = header.lower()
    for suffix, unit in (("_ms", "ms"), ("_s", "s"), ("_kb", "kB"), ("_mb", "MB")):
        if h.endswith(suffix):
            return unit
    if "/" in header:
        return header.split("_")[-1]
    return {"mb": "MB", "bytes": "B", "keys": "keys"}.get(h, "")

rows = []
for name in names:
    if os.path.exists(os.path.join(out, name + ".failed")):
        rows.append((name, "(failed)", "-", "", "-"))
    path = os.path.join(out, name + ".txt")
    if not os.path.exists(path):
        continue
    header = None
    for line in open(path, errors="replace"):
        line = line.rstrip("\n")
        m = pair.match(line)
        if m:
            unit, _, goal = m.group(3).partition("goal=")
            rows.append((name, m.group(1), m.group(2), unit.strip(), goal.strip().replace("_", " ") or "-"))
            continue
        toks = line.split()
        if len(toks) >= 3 and not any(is_value(t) for t in toks):
            header = toks
            continue
        if header and len(toks) == len(header):
            # A leading number names its row through its column: lines_10000.
            keys = [header[0] + "_" + toks[0] if is_value(toks[0]) else toks[0]]
            for t in toks[1:]:
                if is_value(t):
                    break
                keys.append(t)
            if not all(is_value(t) for t in toks[len(keys):]):
                continue  # a note under the table, not a row of it
            for h, t in zip(header[len(keys):], toks[len(keys):]):
                if t != "-":
                    rows.append((name, "_".join(keys + [h]), t, unit_of(h), "-"))

# The editor beside its peers first, then every figure; the last column says
# whether a figure with a goal meets it ("-": no goal set).
peers = os.path.join(out, "term_bytes", "peers.txt")
if os.path.exists(peers):
    print(open(peers).read())
heads = ("benchmark", "name", "value", "unit", "goal")
w = [max([len(r[i]) for r in rows] + [len(t)]) for i, t in enumerate(heads)]
fmt = "%-{}s  %-{}s  %{}s  %-{}s  %-{}s".format(*w)
print(fmt % heads)
print(fmt % tuple("-" * x for x in w))
for r in rows:
    print(fmt % r)
PY
echo "raw outputs: $out" >&2
exit $status
