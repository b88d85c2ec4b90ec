#!/usr/bin/env bash
# Instructions per call of one function of a bench program, counted by
# callgrind: repeatable while other work loads the machine, where times are not.
#
#   bench/instructions_per_call.sh PROGRAM FILTER FUNCTION CALLEE [MIN_TIME]
#
# Runs the benchmarks of PROGRAM that match FILTER under callgrind, collecting
# only inside FUNCTION (a callgrind pattern such as '*TrayIcon::step*'), and
# divides what was collected by the calls of CALLEE (a name that FUNCTION
# calls exactly once per call, such as 'FigureIcon::setFigures'), since a call
# into a function entered while collection is off is not itself counted.
set -euo pipefail
program=$1 filter=$2 function=$3 callee=$4 min_time=${5:-0.5}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect="$function" \
  "$program" --benchmark_filter="$filter" --benchmark_min_time="$min_time" >/dev/null 2>&1
callgrind_annotate --tree=caller --inclusive=yes --threshold=100 "$out" 2>/dev/null | python3 -c '
import re, sys
callee = sys.argv[1]
total = calls = pending = 0
for line in sys.stdin:
    cost = re.match(r"\s*([0-9,]+) ", line)
    if "PROGRAM TOTALS" in line and cost:
        total = int(cost.group(1).replace(",", ""))
    elif re.match(r"\s*[0-9,]+ \([^)]*\)\s+<", line):
        count = re.search(r"\(([0-9,]+)x\)", line)
        pending += int(count.group(1).replace(",", "")) if count else 0
    elif re.match(r"\s*[0-9,]+ \([^)]*\)\s+\*", line):
        if callee + "(" in line:
            calls += pending
        pending = 0
    elif not line.strip():
        pending = 0
if not calls:
    sys.exit("no calls of " + callee + " were counted")
print(f"{total / calls:.0f} instructions per call over {calls} calls")
' "$callee"
