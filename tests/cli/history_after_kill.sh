#!/usr/bin/env bash
# The kept history survives a kill: the real application on a recorded machine
# whose CPU a small driver holds at 30 % runs 150 s, is killed with SIGKILL and
# started again; --history, run beside the new one, lists the minutes from
# before the kill, in order, each once, with CPU near 0.30. Takes about three minutes.
set -u
exe=$1
machine=$2/tests/fixtures/sysroots/amd-desktop
tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
waitUntil() {  # condition, seconds
  local i
  for ((i = 0; i < $2 * 10; i++)); do eval "$1" && return 0; sleep 0.1; done
  return 1
}

cp -R "$machine" "$tmp/root"
# Every CPU gains 3 busy ticks for 7 idle ones, twice a second; the file is replaced whole.
python3 - "$tmp/root/proc/stat" <<'PY' & pids+=("$!")
import os, sys, time
path = sys.argv[1]
lines = open(path).read().splitlines()
while True:
    out = []
    for line in lines:
        f = line.split()
        if f and f[0].startswith("cpu"):
            f[1] = str(int(f[1]) + 3 * 10)
            f[4] = str(int(f[4]) + 7 * 10)
            line = " ".join(f)
        out.append(line)
    lines = out
    with open(path + ".new", "w") as new:
        new.write("\n".join(lines) + "\n")
    os.rename(path + ".new", path)
    time.sleep(0.5)
PY

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null & pids+=("$!")
waitUntil '[ -s "$tmp/display" ]' 20 || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=:$(cat "$tmp/display")
unset XAUTHORITY WAYLAND_DISPLAY QT_QPA_PLATFORM
export KELVORA_SYSROOT=$tmp/root XDG_STATE_HOME=$tmp/state XDG_CONFIG_HOME=$tmp/config XDG_RUNTIME_DIR=$tmp/run
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/kelvora-test-bus
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
database=$XDG_STATE_HOME/kelvora/history.sqlite3

"$exe" -noCloud & first=$!; pids+=("$first")
sleep 150
kill -9 "$first"; wait "$first" 2>/dev/null
killed=$(date -u +%s)

"$exe" -noCloud & second=$!; pids+=("$second")
sleep 5
if ! kill -0 "$second" 2>/dev/null; then echo "FAIL: the second start did not keep running"; exit 1; fi
if ! "$exe" --history --json --since 1h >"$tmp/history.json" 2>"$tmp/history.err"; then
  echo "FAIL: --history did not exit 0: $(cat "$tmp/history.err")"; exit 1
fi
python3 - "$tmp/history.json" "$killed" "$database" <<'PY'
import datetime, json, os, stat, sys
rows = json.load(open(sys.argv[1]))
killed = int(sys.argv[2])
times = [int(datetime.datetime.strptime(r["time"], "%Y-%m-%dT%H:%M:%SZ")
             .replace(tzinfo=datetime.timezone.utc).timestamp()) for r in rows]
problems = []
# The minutes that ended before the kill; the kill's own minute is lost, and the
# second start may write it from its own first samples (the first has no CPU share).
before = [r for r, t in zip(rows, times) if t + 60 <= killed]
if len(before) < 2:
    problems.append(f"{len(before)} minutes from before the kill, expected at least 2: {rows}")
if times != sorted(set(times)):
    problems.append(f"minutes out of order or repeated: {[r['time'] for r in rows]}")
if any(t % 60 for t in times):
    problems.append("a row that does not start a minute")
for r in before:
    if r["cpu"] is None or abs(r["cpu"] - 0.30) > 0.03:
        problems.append(f"{r['time']}: cpu {r['cpu']}, expected near 0.30")
if not os.path.exists(sys.argv[3]):
    problems.append(f"no file {sys.argv[3]}")
else:
    mode = stat.S_IMODE(os.stat(sys.argv[3]).st_mode)
    folder = stat.S_IMODE(os.stat(os.path.dirname(sys.argv[3])).st_mode)
    if mode != 0o600 or folder != 0o700:
        problems.append(f"file mode {oct(mode)}, folder mode {oct(folder)}; expected 0600 and 0700")
for p in problems:
    print("FAIL: " + p)
if problems:
    sys.exit(1)
print(f"ok: {len(before)} minutes from before the kill, in order, each once, cpu near 0.30: "
      + ", ".join(f"{r['time']} {r['cpu']:.3f}" for r in before))
PY
