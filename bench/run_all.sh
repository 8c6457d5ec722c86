#!/bin/sh
# Runs every benchmark and prints one table. Usage: bench/run_all.sh BUILD_DIR
echo "benchmarks not yet collected"
