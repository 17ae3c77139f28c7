#!/usr/bin/env bash
# The host calls a queued report costs: runs the print queue benchmark once
# under strace and counts the calls between its marks, per report.
# Usage: bench/syscalls_per_report.sh [BUILD_DIR] [REPORTS/OTHER_FILES]
set -euo pipefail
build=${1:-build}
args=${2:-100/100}
reports=${args%%/*}
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT
strace -f -qq -o "$trace" "$build/bench/print_queue_bench" \
  --benchmark_filter="BM_Queue/$args/" --benchmark_min_time=0.000001 >/dev/null
# The first queue run of the trace, from its begin mark to its end mark.
awk '/owl-bench-queue-begin/ { on = 1; next } /owl-bench-queue-end/ { exit } on' "$trace" |
  sed -E 's/^[0-9]+ +//; s/\(.*//' | sort | uniq -c | sort -rn |
  awk -v n="$reports" '{ printf "%-16s %8.1f per report\n", $2, $1 / n }'
