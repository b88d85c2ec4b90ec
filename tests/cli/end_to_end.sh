#!/usr/bin/env bash
# Runs the real executable and checks what it prints, the way a user sees it.
set -u
exe=$1
fail=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; fail=1; fi; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$exe" --dump >"$tmp/dump.json"; status=$?
check "--dump exits 0" "[ $status -eq 0 ]"
check "--dump prints a JSON object with a date and no null" \
  "python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert isinstance(d,dict) and \"date\" in d' '$tmp/dump.json' && ! grep -q null '$tmp/dump.json'"
check "--dump ends with one line feed" "[ \"\$(tail -c 1 '$tmp/dump.json' | od -An -c | tr -d ' ')\" = '\n' ]"
check "--dump writes the date in whole seconds with Z" \
  "grep -Eq '\"date\": \"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z\"' '$tmp/dump.json'"

"$exe" --dump-raw >"$tmp/raw.json"; status=$?
check "--dump-raw exits 0" "[ $status -eq 0 ]"
check "--dump-raw prints exactly rawSensors and snapshot" \
  "python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert sorted(d)==[\"rawSensors\",\"snapshot\"] and \"date\" in d[\"snapshot\"]' '$tmp/raw.json'"

"$exe" --dump --dump-raw >"$tmp/both.json"
check "--dump with --dump-raw prints the raw form" \
  "python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert \"rawSensors\" in d' '$tmp/both.json'"

# The reader is gone before the dump is written.
"$exe" --dump | true; status=${PIPESTATUS[0]}
check "--dump into a closed pipe still exits 0" "[ $status -eq 0 ]"

(cd "$tmp" && "$exe" --dump --render-popover x.png >"$tmp/render.json"); status=$?
check "--dump with --render-popover prints the dump and writes no file" \
  "[ $status -eq 0 ] && [ ! -e '$tmp/x.png' ] && grep -q '\"date\"' '$tmp/render.json'"

exit $fail
