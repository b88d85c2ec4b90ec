#!/bin/bash
# kelvora --processes against processes this script starts: a busy loop is
# among the five by CPU at one core, a 1.5 GB holder among the five by memory;
# no display is needed, and recorded or missing /proc trees give their lists.
exe="$1"
source_dir="$2"
failures=0
check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}
tmp=$(mktemp -d)
loop=
holder=
cleanup() {
  [ -n "$loop" ] && kill "$loop" 2>/dev/null
  [ -n "$holder" ] && kill "$holder" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

sh -c 'while :; do :; done' &
loop=$!
python3 -c '
import sys, time
b = bytearray(1536 << 20)
for i in range(0, len(b), 4096): b[i] = 1
open(sys.argv[1], "w").write("holding")
time.sleep(300)' "$tmp/holding" &
holder=$!
for _ in $(seq 300); do [ -s "$tmp/holding" ] && break; sleep 0.1; done
sleep 1  # the loop's share is measured over a second of its own

env -u DISPLAY -u WAYLAND_DISPLAY "$exe" --processes >"$tmp/live.json"; status=$?
check "--processes exits 0 without a display" "[ $status -eq 0 ]"
check "--processes finds the loop at one core and the 1.5 GB holder" "python3 - '$tmp/live.json' $loop $holder <<'CHECK'
import json, sys
top = json.load(open(sys.argv[1]))
loop, holder = int(sys.argv[2]), int(sys.argv[3])
assert set(top) == {'cpu', 'memory'}, top
for key, field in (('cpu', 'cpu'), ('memory', 'bytes')):
    rows = top[key]
    assert len(rows) <= 5, rows
    assert all(list(row) == ['pid', 'name', field] and row['name'] for row in rows), rows
    assert [row[field] for row in rows] == sorted((row[field] for row in rows), reverse=True), rows
cpu = {row['pid']: row['cpu'] for row in top['cpu']}
memory = {row['pid']: row['bytes'] for row in top['memory']}
assert loop in cpu and abs(cpu[loop] - 1.0) <= 0.1, (loop, top['cpu'])
assert holder in memory and memory[holder] >= 1536 << 20, (holder, top['memory'])
print('loop', cpu[loop], 'cores; holder', memory[holder], 'bytes')
CHECK"

KELVORA_SYSROOT="$source_dir/tests/fixtures/processes/build-host" "$exe" --processes >"$tmp/recorded.json"; status=$?
check "--processes replays a recorded /proc" "[ $status -eq 0 ] && python3 - '$tmp/recorded.json' <<'CHECK'
import json, sys
top = json.load(open(sys.argv[1]))
assert top['cpu'] == [], top
assert [(r['name'], r['bytes'] // 1024) for r in top['memory']] == [
    ('cc1plus', 335636), ('Xvfb', 36077), ('python3', 11446), ('bash', 804), ('sleep', 181)], top
CHECK"

mkdir -p "$tmp/empty"
KELVORA_SYSROOT="$tmp/empty" "$exe" --processes >"$tmp/empty.json"; status=$?
check "--processes without a /proc prints empty lists and exits 0" \
  "[ $status -eq 0 ] && [ \"\$(tr -d ' \n' <'$tmp/empty.json')\" = '{\"cpu\":[],\"memory\":[]}' ]"

"$exe" --processes | true; status=${PIPESTATUS[0]}
check "--processes into a closed pipe still exits 0" "[ $status -eq 0 ]"

exit $((failures > 0))
