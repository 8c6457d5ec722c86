#!/bin/sh
# Replacing every "value" by "VALUE" in a file of LINES lines (1,000,000
# unless set; "value" on every other line), side by side
# with nano (Ctrl-\, then A for all), in the project's pty driver: the CPU
# each takes for the replacement (median of RUNS runs), the dialog's keys
# included.
# Usage: bench/replace_bench.sh [BUILD_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
lines=${LINES:-1000000}
out=$(mktemp -d "${TMPDIR:-/tmp}/kx9replace-XXXXXX")
trap 'rm -rf "$out"' EXIT

# The editor loads the file through its dialog, the peer is given it.
{
  printf 'only:kx9edit:sleep:3500\nonly:kx9edit:wait:300\n'
  printf 'only:kx9edit:alt:l\nonly:kx9edit:text:f.txt\nonly:kx9edit:key:Enter\nonly:kx9edit:wait:1000\n'
  printf 'phase:replace\n'
  printf 'only:kx9edit:ctrl:R\nonly:kx9edit:text:value\nonly:kx9edit:key:Enter\n'
  printf 'only:kx9edit:text:VALUE\nonly:kx9edit:key:Enter\nonly:kx9edit:text:A\nonly:kx9edit:wait:2000\n'
  printf 'only:nano:ctrl:\\\nonly:nano:text:value\nonly:nano:key:Enter\n'
  printf 'only:nano:text:VALUE\nonly:nano:key:Enter\nonly:nano:text:A\nonly:nano:wait:2000\n'
} >"$out/replace.keys"
set -- --cmd kx9edit "$build/kx9edit"
command -v nano >/dev/null && set -- "$@" --cmd nano "nano --ignorercfiles f.txt"
python3 "$here/ptydrive.py" --runs "${RUNS:-3}" --json "$out/replace.json" \
  --setup "python3 $here/ptydrive.py gen $lines f.txt" -s "$out/replace.keys" "$@" >"$out/replace.txt"
python3 - "$out/replace.json" "$lines" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
for r in doc["results"]:
    for p in r["median"]["phases"]:
        if p["name"] == "replace":
            print("replace_%s_lines_%s_cpu: %.1f ms" % (sys.argv[2], r["label"], p["cpu_s"] * 1000))
PY
