#!/bin/sh
# Time and peak memory of kx9asm on generated sources of 10,000, 100,000 and
# 1,000,000 lines (a label on every other line, each referenced), against cat
# of the same file. Usage: bench/asm_bench.sh BUILD_DIR [SIZES...]
# Prints "name: value unit" lines; the per-line figures should stay flat.
set -eu

build=${1:?usage: asm_bench.sh BUILD_DIR [SIZES...]}
shift
sizes=${*:-10000 100000 1000000}
asm="$build/kx9asm"
[ -x "$asm" ] || { echo "asm_bench: $asm not found" >&2; exit 2; }
command -v /usr/bin/time >/dev/null || { echo "asm_bench: /usr/bin/time needed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

now_ns() { date +%s%N; }

# best of three wall-clock runs, in nanoseconds; the peak RSS of the last run
# goes to $work/mem (kB).
measure() {
  best=
  for _ in 1 2 3; do
    start=$(now_ns)
    /usr/bin/time -f %M -o "$work/mem" "$@" >/dev/null 2>"$work/err" || {
      echo "asm_bench: failed: $*" >&2
      cat "$work/err" >&2
      exit 1
    }
    end=$(now_ns)
    t=$((end - start))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}

first_per_line=
for n in $sizes; do
  src="$work/gen$n.kx9"
  awk -v n="$n" 'BEGIN {
    for (i = 0; i < n; i += 2) {
      printf "L%d: lda @%d ; label %d\r\n", i, i % 100, i
      t = (i * 7919) % (i + 1)
      printf "       jmp L%d\r\n", t - t % 2  # some label defined so far
    }
  }' >"$src"
  asm_ns=$(measure "$asm" -o "$work/gen$n.OBJ" "$src")
  asm_kb=$(cat "$work/mem")
  cat_ns=$(measure cat "$src")
  cat_kb=$(cat "$work/mem")
  per_line=$((asm_ns / n))
  echo "asm_time_$n: $(awk -v t="$asm_ns" 'BEGIN { printf "%.3f", t / 1e6 }') ms"
  echo "asm_peak_memory_$n: $asm_kb kB"
  echo "cat_time_$n: $(awk -v t="$cat_ns" 'BEGIN { printf "%.3f", t / 1e6 }') ms"
  echo "cat_peak_memory_$n: $cat_kb kB"
  echo "asm_time_per_line_$n: $per_line ns"
  # Goals for the largest source: at most 10 times cat, under 40 MB.
  goal=
  if [ "$n" = 1000000 ]; then
    goal=$(awk -v a="$asm_ns" -v c="$cat_ns" 'BEGIN { print a / c <= 10 ? " goal=met_(<=10)" : " goal=NOT_met_(<=10)" }')
    mem_goal=$(awk -v k="$asm_kb" 'BEGIN { print k < 40 * 1024 ? " goal=met_(<40_MB)" : " goal=NOT_met_(<40_MB)" }')
    echo "asm_peak_memory_MB_$n: $(awk -v k="$asm_kb" 'BEGIN { printf "%.1f", k / 1024 }') MB$mem_goal"
  fi
  echo "asm_vs_cat_$n: $(awk -v a="$asm_ns" -v c="$cat_ns" 'BEGIN { printf "%.1f", a / c }') x$goal"
  if [ -z "$first_per_line" ]; then
    first_per_line=$per_line
    first_n=$n
  else
    # Linear: the time per line of a large source within 1.5 times a small one's.
    echo "asm_per_line_growth_${n}_vs_$first_n: $(awk -v a="$per_line" -v b="$first_per_line" 'BEGIN { printf "%.2f ratio goal=%s", a / b, a / b <= 1.5 ? "met_(<=1.5)" : "NOT_met_(<=1.5)" }')"
  fi
done
