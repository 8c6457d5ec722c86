#!/bin/bash
# What the editor costs a terminal, measured with bench/ptydrive.py in an 80x25
# xterm-256color pseudo-terminal (median of RUNS interleaved runs): bytes and
# CPU per key in four scenarios, side by side with nano and vim playing the
# same keys, and its own idle CPU, start-up and Insert key.
# Usage: bench/term_bytes.sh [BUILD_DIR] [OUT_DIR]
# The pty driver and the key scripts are the project's own (bench/ptydrive.py,
# bench/keys/). KX9_BEFORE: another kx9edit binary (an older build) to
# measure in the same runs; its bytes per key become the bar not to exceed.
# Prints "name: value unit [goal=...]" lines; the side-by-side table goes to
# OUT_DIR/peers.txt.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
out=${2:-$(mktemp -d)}
bench="python3 $here/ptydrive.py"
gen="python3 $here/ptydrive.py gen"
mkdir -p "$out"

# Every script of the editor first lets its three-second banner pass, and it
# loads its file through the Load dialog; the peers are given it as argument.
start() { printf 'only:kx9edit:sleep:3500\nonly:kx9edit:wait:300\n'; }
load() {
  for t in alt:l "text:$1" key:Enter wait:500; do printf 'only:kx9edit:%s\n' "$t"; done
  [ -z "${KX9_BEFORE:-}" ] && return
  for t in alt:l "text:$1" key:Enter wait:500; do printf 'only:before:%s\n' "$t"; done
}
before_start() { [ -n "${KX9_BEFORE:-}" ] && printf 'only:before:sleep:3500\nonly:before:wait:300\n' || true; }

{ start; printf 'phase:idle\nidle:10\n'; } >"$out/idle.keys"
{ printf 'phase:start\n'; start; } >"$out/start.keys"
{ start; printf 'phase:ins\nrepeat:20:key:Insert\n'; } >"$out/ins.keys"
{ start; before_start; cat "$here/keys/type.keys"; } >"$out/type.keys"
{ start; before_start; load f300.txt; cat "$here/keys/cursor.keys"; } >"$out/cursor.keys"
{ start; before_start; load f3000.txt; cat "$here/keys/pgdn.keys"; } >"$out/pgdn.keys"
# Down from line 1 to the bottom row of the text window, then scroll.
{ start; before_start; load f300.txt; printf 'repeat:22:key:Down\nwait:200\nphase:scroll\nrepeat:50:key:Down\n'; } \
  >"$out/scroll.keys"

setup=(--setup "$gen 300 f300.txt" --setup "$gen 3000 f3000.txt")
for name in idle start ins; do
  $bench --runs "${RUNS:-3}" --json "$out/$name.json" "${setup[@]}" \
    -s "$out/$name.keys" --cmd kx9edit "$build/kx9edit" >"$out/$name.txt" 2>"$out/$name.err"
done

peers=(--cmd kx9edit "$build/kx9edit")
[ -n "${KX9_BEFORE:-}" ] && peers+=(--cmd before "$KX9_BEFORE")
file_for() { case $1 in type) echo new.txt ;; pgdn) echo f3000.txt ;; *) echo f300.txt ;; esac; }
for name in type cursor pgdn scroll; do
  cmds=("${peers[@]}")
  f=$(file_for "$name")
  command -v nano >/dev/null && cmds+=(--cmd nano "nano --ignorercfiles $f")
  command -v vim >/dev/null && cmds+=(--cmd vim "vim -u NONE -N $f")
  $bench --runs "${RUNS:-3}" --json "$out/$name.json" "${setup[@]}" \
    -s "$out/$name.keys" "${cmds[@]}" >"$out/$name.txt" 2>"$out/$name.err"
done

python3 - "$out" <<'PY'
import json, os, sys
out = sys.argv[1]

def phases(name):
    doc = json.load(open(os.path.join(out, name + ".json")))
    return {r["label"]: {p["name"]: p for p in r["median"]["phases"]} for r in doc["results"]}

print("%-8s %-8s %6s %9s %9s %8s" % ("script", "phase", "keys", "bytes", "B/key", "cpu_ms"))
for name in ["idle", "start", "ins"]:
    for p in phases(name)["kx9edit"].values():
        cpu = p.get("cpu_s")
        print("%-8s %-8s %6s %9s %9s %8s" % (name, p["name"], p.get("keys", "-"), p.get("bytes", "-"),
              p.get("bytes_per_key", "-"), "-" if cpu is None else round(cpu * 1000, 2)))

# Bytes per key on main with the project's own driver and key scripts: the
# bar for this build unless an older build is measured beside it.
today = {"type": 19.3, "cursor": 25.5, "pgdn": 636.3, "scroll": 46.7}
labels = ["kx9edit", "before", "nano", "vim"]
rows = []
for name in ["type", "cursor", "pgdn", "scroll"]:
    got = {}
    for label, ph in phases(name).items():
        p = ph.get(name)
        if p:
            got[label] = (p.get("bytes_per_key"), p.get("cpu_ms_per_key"))
    mine = got.get("kx9edit", (None, None))
    bar = got["before"][0] if "before" in got else today[name]
    limit = bar
    peers_cpu = [got[l][1] for l in ("nano", "vim") if l in got and got[l][1] is not None]
    for i, (fig, unit) in enumerate((("B/key", "B"), ("cpu_ms/key", "ms"))):
        if i == 0:
            goal = "<= %g" % limit
            met = mine[0] is not None and mine[0] <= limit
        elif len(peers_cpu) == 2:
            goal = "<= %g (lower peer)" % min(peers_cpu)
            met = mine[1] is not None and mine[1] <= min(peers_cpu)
        else:
            goal, met = "needs nano and vim", None
        verdict = "-" if met is None else ("met" if met else "NOT met")
        rows.append([name, fig] + ["-" if l not in got or got[l][i] is None else "%g" % got[l][i]
                                   for l in labels] + [goal, verdict])
        for l in labels:
            if l in got and got[l][i] is not None:
                tag = (" goal=" + verdict.replace(" ", "_")) if l == "kx9edit" else ""
                print("%s_%s_%s: %g %s%s" % (name, l, fig, got[l][i], unit, tag))
keep = [i for i, l in enumerate(labels) if any(r[2 + i] != "-" for r in rows)]
head = ["scenario", "figure"] + [labels[i] for i in keep] + ["goal", "met"]
table = [head] + [r[:2] + [r[2 + i] for i in keep] + r[-2:] for r in rows]
w = [max(len(r[i]) for r in table) for i in range(len(head))]
with open(os.path.join(out, "peers.txt"), "w") as f:
    for r in table:
        f.write("  ".join(v.ljust(w[i]) for i, v in enumerate(r)).rstrip() + "\n")
PY
