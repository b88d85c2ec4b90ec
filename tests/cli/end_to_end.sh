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

env -u DISPLAY -u WAYLAND_DISPLAY "$exe" --cloud-schema >"$tmp/schema.sql" 2>"$tmp/schema.err"; status=$?
check "--cloud-schema exits 0 without a display and prints the whole schema alone" \
  "[ $status -eq 0 ] && [ ! -s '$tmp/schema.err' ] && head -n 1 '$tmp/schema.sql' | grep -q '^-- kelvora cloud link' && [ \"\$(tail -n 1 '$tmp/schema.sql')\" = 'COMMIT;' ]"

# Something other than a regular file in place of any file a recorded machine
# holds: a FIFO is never waited on, and the figures of the other files are all there.
fixtures=$2/tests/fixtures/sysroots
mkdir "$tmp/fifo"
for machine in intel-hybrid-laptop arm-board; do
  KELVORA_SYSROOT="$fixtures/$machine" "$exe" --dump >"$tmp/fifo/$machine.json"
  n=0
  while read -r file; do
    n=$((n + 1))
    case=$tmp/fifo/$machine-$n
    cp -r "$fixtures/$machine" "$case"
    rm "$case/$file" && mkfifo "$case/$file"
    echo "$file" >"$case.file"
    (KELVORA_SYSROOT="$case" timeout -k 5 20 "$exe" --dump >"$case.json"; echo $? >"$case.status") &
    [ $((n % 16)) -eq 0 ] && wait
  done < <(cd "$fixtures/$machine" && find . -type f | sed 's|^\./||' | sort)
  wait
done
# The figures a file may take with it: those that come from it (as when it is missing).
check "--dump returns with a FIFO in place of any kernel file, the other figures still there" "python3 - '$tmp/fifo' <<'CHECK'
import glob, json, os, sys
comes_from = [
    ('proc/stat', {'cpuUsage', 'cpuCores', 'cpuGroups'}),
    ('proc/meminfo', {'memoryUsed', 'memoryTotal', 'swapUsed', 'memoryPressure'}),  # one memory reading
    ('proc/pressure/', {'memoryPressure'}),
    ('proc/cpuinfo', {'chip'}),
    ('proc/net/dev', {'netDownBytesPerSec', 'netUpBytesPerSec'}),
    ('sys/devices/virtual/dmi/', {'model'}),
    ('proc/device-tree/', {'model'}),
    ('sys/devices/cpu_', {'cpuGroups'}),
    ('sys/devices/system/cpu/', {'cpuGroups'}),
    ('sys/class/hwmon/', {'temperatures', 'fans', 'fanCount', 'powerWatts'}),
    ('sys/class/power_supply/', {'battery', 'powerWatts'}),
    ('sys/class/drm/', {'gpuUsage'}),
]
folder, failed = sys.argv[1], 0
cases = sorted(glob.glob(folder + '/*.file'))
for case in (c[:-len('.file')] for c in cases):
    machine = os.path.basename(case).rsplit('-', 1)[0]
    file = open(case + '.file').read().strip()
    whole = set(json.load(open(os.path.join(folder, machine + '.json'))))
    code = open(case + '.status').read().strip() if os.path.exists(case + '.status') else 'missing'
    try:
        keys = set(json.load(open(case + '.json')))
    except ValueError:
        keys = set()
    may_go = set().union(*[k for prefix, k in comes_from if file.startswith(prefix)])
    lost = whole - keys - may_go
    if code != '0' or lost:
        print(f'{machine}: FIFO at /{file}: exit {code}, lost {sorted(lost)}')
        failed = 1
print(f'{len(cases)} files each replaced in turn')
sys.exit(failed or not cases)
CHECK"

# Why figures are missing: silent by default; with the categories on, each
# reason once although the dump samples twice, and the JSON as it was.
bare=$fixtures/no-sensors
KELVORA_SYSROOT="$bare" "$exe" --dump >"$tmp/quiet.json" 2>"$tmp/quiet.err"
check "--dump says nothing on stderr by default where figures are missing" "[ ! -s '$tmp/quiet.err' ]"
KELVORA_SYSROOT="$bare" QT_LOGGING_RULES="kelvora.*=true" "$exe" --dump >"$tmp/told.json" 2>"$tmp/told.err"
check "with kelvora.*=true the missing memory pressure says why, once" \
  "[ \"\$(grep -c '^kelvora.readers: memory pressure: .*/proc/pressure/memory' '$tmp/told.err')\" = 1 ]"
check "with kelvora.*=true no reason is said twice" "[ -s '$tmp/told.err' ] && [ -z \"\$(sort '$tmp/told.err' | uniq -d)\" ]"
check "with kelvora.*=true the JSON is as without" "python3 - '$tmp/quiet.json' '$tmp/told.json' <<'CHECK'
import json, sys
def figures(path):  # the date and the free space may move between runs
    d = json.load(open(path))
    return {k: v for k, v in d.items() if k not in ('date', 'diskFree')}
sys.exit(figures(sys.argv[1]) != figures(sys.argv[2]))
CHECK"

# A normal start needs a display; the command-line modes never do.
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$tmp/run" XDG_CONFIG_HOME="$tmp/config"
           XDG_STATE_HOME="$tmp/state" DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/kelvora-test-bus)
mkdir -m 0700 "$tmp/run"
timeout 20 "${nodisplay[@]}" "$exe" >"$tmp/nodisplay.out" 2>"$tmp/nodisplay.err"; status=$?
check "a normal start without a display exits 1 (was $status)" "[ $status -eq 1 ]"
check "and says so in one line, naming --dump and --render-popover" \
  "[ ! -s '$tmp/nodisplay.out' ] && [ \$(wc -l <'$tmp/nodisplay.err') -eq 1 ] && grep -q 'no display.*--dump and --render-popover need none' '$tmp/nodisplay.err'"
# Display :0 of a port nothing listens on: set but unreachable.
timeout 20 "${nodisplay[@]}" DISPLAY=unix:65000 "$exe" 2>"$tmp/unreachable.err"; status=$?
check "a normal start with an unreachable DISPLAY exits 1 with the same line (was $status)" \
  "[ $status -eq 1 ] && grep -q 'no display' '$tmp/unreachable.err'"
# The offscreen platform the user asks for is a display of sorts: the application claims its instance and runs.
"${nodisplay[@]}" QT_QPA_PLATFORM=offscreen "$exe" 2>/dev/null & offscreen=$!
for _ in $(seq 100); do [ -S "$tmp/run/kelvora/instance.socket" ] && break; sleep 0.1; done
check "with QT_QPA_PLATFORM=offscreen a normal start runs" "[ -S '$tmp/run/kelvora/instance.socket' ] && kill -0 $offscreen"
kill $offscreen; wait $offscreen 2>/dev/null

# A history of its own: the start above may have kept a minute in the other.
"${nodisplay[@]}" XDG_STATE_HOME="$tmp/empty-state" "$exe" --history >"$tmp/history.csv" 2>"$tmp/history.err"; status=$?
check "--history exits 0 without a display and prints the header" \
  "[ $status -eq 0 ] && [ \"\$(cat '$tmp/history.csv')\" = 'time,cpu,memory,gpu,cpuTemperature,gpuTemperature,power,networkDown,networkUp,diskFree' ] && [ ! -s '$tmp/history.err' ]"
"${nodisplay[@]}" "$exe" --history --since 3weeks >"$tmp/history.out" 2>"$tmp/history.err"; status=$?
check "--history with a bad duration exits 1 with one line" \
  "[ $status -eq 1 ] && [ ! -s '$tmp/history.out' ] && [ \$(wc -l <'$tmp/history.err') -eq 1 ]"

"${nodisplay[@]}" "$exe" --help >"$tmp/help.out"; status=$?
check "--help exits 0 without a display" "[ $status -eq 0 ]"
# The options: the rows of the README's "Command line" table that begin with a dash.
readme_options=$(sed -n '/^## Command line/,/^## /s/^| `\(-[^` ]*\)[^`]*` |.*/\1/p' "$2/README.md")
check "the README's table has options" "[ \$(echo '$readme_options' | wc -l) -ge 11 ]"
check "--help lists every option of the README's table" \
  "(for o in $(echo $readme_options); do grep -q -- \"^  \$o \" '$tmp/help.out' || { echo \"missing \$o\"; exit 1; }; done)"
groff -man -Tutf8 -P-cbou "$2/packaging/kelvora.1.in" 2>/dev/null >"$tmp/man.txt"
check "the man page tells every option --help lists" \
  "(for o in \$(sed -n 's/^  \(-[^ ]*\) .*/\1/p' '$tmp/help.out'); do grep -q -- \"^       \$o\\b\" '$tmp/man.txt' || { echo \"missing \$o\"; exit 1; }; done)"
"${nodisplay[@]}" "$exe" --version >"$tmp/version.out"; status=$?
check "--version exits 0 and prints the version and build number" \
  "[ $status -eq 0 ] && grep -Eqx 'kelvora [0-9]+\.[0-9]+\.[0-9]+ \(.+\)' '$tmp/version.out'"

exit $fail
