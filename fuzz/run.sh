#!/bin/sh
# Runs every fuzz target for the given number of seconds on a copy of its
# committed seed corpus; fails when a target finds a crash.
# Usage: fuzz/run.sh BUILD_DIR SECONDS
set -eu
build=$(cd "$1" && pwd)
secs=$2
here=$(cd "$(dirname "$0")" && pwd)
status=0
found=0
for bin in "$build"/fuzz/*_fuzz "$build"/*_fuzz; do
  [ -x "$bin" ] || continue
  found=1
  name=$(basename "$bin")
  work="$build/corpus-run/$name"
  mkdir -p "$work" "$build/artifacts/$name"
  [ -d "$here/corpus/$name" ] && cp -r "$here/corpus/$name/." "$work/"
  echo "== $name: $secs s"
  if "$bin" -max_total_time="$secs" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$build/artifacts/$name/" "$work" >"$build/$name.log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^stat::average_exec_per_sec|^Done' "$build/$name.log" || true
  else
    tail -40 "$build/$name.log"
    echo "!! $name failed; the input is in $build/artifacts/$name/"
    status=1
  fi
done
if [ "$found" -eq 0 ]; then
  echo "!! no fuzz targets in $build"
  status=1
fi
exit $status
