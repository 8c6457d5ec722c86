#!/bin/sh
# Load and save of generated sources of 10,000, 100,000 and 1,000,000 lines
# (81 bytes a line) through the editor, against cat, cp and a copy flushed to
# disk (dd conv=fsync) of the same file; peak memory per line of text.
# Usage: bench/loadsave_bench.sh BUILD_DIR   (a Release build is meant)
set -eu
BUILD=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
DRIVER="$BUILD/bench/loadsave_bench"
[ -x "$DRIVER" ] || { echo "missing $DRIVER: build the bench targets first" >&2; exit 1; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kx9bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

# Best of three wall-clock runs of a command, in microseconds: a single run of
# cat takes a few milliseconds, where one stray scheduling gap is a large part.
best_us() {
  best=
  for _ in 1 2 3; do
    s=$(date +%s%N)
    "$@"
    e=$(date +%s%N)
    t=$(((e - s) / 1000))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}
ms_of() { awk -v u="$1" 'BEGIN { printf "%.1f", u / 1000 }'; }
cat_it() { cat "$f" >/dev/null; }
cp_it() { cp "$f" copy.kx9; }
dd_it() {
  rm -f synced.kx9
  dd if="$f" of=synced.kx9 bs=1M conv=fsync 2>/dev/null
}

# "name: ratio x goal=met|NOT_met": A / B against the most the goal allows.
verdict() {
  awk -v name="$1" -v a="$2" -v b="$3" -v most="$4" -v unit="$5" 'BEGIN {
    if (b <= 0) { printf "%s: - %s goal=no_base\n", name, unit; exit }
    r = a / b
    printf "%s: %.3f %s goal=%s\n", name, r, unit, r <= most ? "met_(<=" most ")" : "NOT_met_(<=" most ")"
  }'
}

# Saving flushes the file to disk before it replaces the old one, so dd with
# conv=fsync is the fair copy to compare it with.
printf '%-9s %6s %7s %6s %9s %8s %8s %12s\n' lines MB cat_ms cp_ms fsync_cp_ms load_ms save_ms peak_B/line
for n in 10000 100000 1000000; do
  f="src$n.kx9"
  "$DRIVER" gen "$n" "$f"
  cat "$f" >/dev/null  # the same warm cache for every contender
  cat_us=$(best_us cat_it)
  cp_us=$(best_us cp_it)
  dd_us=$(best_us dd_it)
  rm -f synced.kx9
  # The editor's best load and best save of three runs, like the others.
  load_ms= save_ms=
  for _ in 1 2 3; do
    out=$(/usr/bin/time -f 'whole run: %e s, peak RSS %M kB' "$DRIVER" run "$f" 2>time.txt)
    set -- $out
    load_ms=$(awk -v a="$4" -v b="${load_ms:-$4}" 'BEGIN { print a < b ? a : b }')
    save_ms=$(awk -v a="$6" -v b="${save_ms:-$6}" 'BEGIN { print a < b ? a : b }')
  done
  # The lines are 79 columns already, so the saved file is the loaded one.
  cmp -s "$f" copy.kx9 || echo "saved file differs from the loaded one" >&2
  rm -f copy.kx9
  printf '%-9s %6s %7s %6s %9s %8s %8s %12s\n' "$2" "$(awk -v b="$(stat -c %s "$f")" 'BEGIN { printf "%.1f", b / 1e6 }')" \
    "$(ms_of "$cat_us")" "$(ms_of "$cp_us")" "$(ms_of "$dd_us")" "$load_ms" "$save_ms" "${10}"
  cat time.txt | sed 's/^/          /'
  # The goals are set for the largest file, where timings are well above
  # the clock's millisecond.
  if [ "$n" = 1000000 ]; then
    size=$(stat -c %s "$f")
    verdict "load_vs_cat_$n" "$load_ms" "$(ms_of "$cat_us")" 3 x
    # cat reuses one small buffer; a load must also be handed fresh memory
    # for the whole text, as reading the file into new memory is.
    mem_us=
    for _ in 1 2 3; do
      t=$("$DRIVER" readmem "$f")
      if [ -z "$mem_us" ] || [ "$t" -lt "$mem_us" ]; then mem_us=$t; fi
    done
    echo "read_into_memory_ms_$n: $(ms_of "$mem_us") ms"
    verdict "load_vs_read_into_memory_$n" "$load_ms" "$(ms_of "$mem_us")" 3 x
    verdict "save_vs_fsync_copy_$n" "$save_ms" "$(ms_of "$dd_us")" 1.3 x
    verdict "memory_vs_file_$n" "${10}" "$(awk -v b="$size" -v n="$n" 'BEGIN { print b / n }')" 1.2 x
  fi
  rm -f "$f"
done
