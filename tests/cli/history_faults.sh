#!/usr/bin/env bash
# The real application meets a kept-history file it cannot use: damaged, in a
# read-only folder, on a full disk, locked by another writer, or made by a newer
# version. In each case it keeps running (with the history in memory), and
# the file is neither deleted nor changed: a damaged one is moved aside whole.
# A case that needs root (a small tmpfs, a read-only mount) is skipped without it.
set -u
exe=$1
machine=$2/tests/fixtures/sysroots/amd-desktop
tmp=$(mktemp -d)
fail=0
pids=()
mounts=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
  wait 2>/dev/null
  for m in "${mounts[@]}"; do umount -l "$m" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT
check() { if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; fail=1; fi; }
waitUntil() {  # condition, seconds
  local i
  for ((i = 0; i < $2 * 10; i++)); do eval "$1" && return 0; sleep 0.1; done
  return 1
}

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null & pids+=("$!")
waitUntil '[ -s "$tmp/display" ]' 20 || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=:$(cat "$tmp/display")
unset XAUTHORITY WAYLAND_DISPLAY QT_QPA_PLATFORM
export KELVORA_SYSROOT=$machine DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/kelvora-test-bus
root=$([ "$(id -u)" = 0 ] && echo yes)

# A good file with one minute in it, made by the program itself.
good_file() {  # folder
  python3 - "$1/history.sqlite3" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executescript("""
CREATE TABLE minutes (time INTEGER PRIMARY KEY, cpu REAL, memory REAL, gpu REAL, cpu_temperature REAL,
  gpu_temperature REAL, power REAL, network_down REAL, network_up REAL, disk_free REAL);
CREATE TABLE hours (time INTEGER PRIMARY KEY, cpu REAL, memory REAL, gpu REAL, cpu_temperature REAL,
  gpu_temperature REAL, power REAL, network_down REAL, network_up REAL, disk_free REAL);
INSERT INTO minutes (time, cpu) VALUES (60, 0.3);
PRAGMA user_version = 1;
""")
db.close()
PY
}

# name, how to prepare $folder (a shell snippet), what is expected of the file: same | aside
fault() {
  local name=$1 prepare=$2 expect=$3 app
  folder=$tmp/$name/state/kelvora
  mkdir -p -m 0700 "$folder"
  export XDG_STATE_HOME=$tmp/$name/state XDG_CONFIG_HOME=$tmp/$name/config XDG_RUNTIME_DIR=$tmp/$name/run
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
  if ! eval "$prepare"; then echo "skip: $name (needs root)"; return; fi
  local before
  before=$(sha256sum <"$folder/history.sqlite3")
  "$exe" -noCloud & app=$!; pids+=("$app")
  sleep 8
  check "$name: the application keeps running" "kill -0 $app"
  kill "$app"; wait "$app" 2>/dev/null
  if [ "$expect" = aside ]; then
    check "$name: the file is moved aside whole and a new one started" \
      "[ \"\$(sha256sum <\$(ls '$folder'/history.sqlite3.damaged-* | grep -v -- '-wal\$\\|-shm\$' | head -n 1))\" = '$before' ] && [ -s '$folder/history.sqlite3' ]"
  else
    check "$name: the file is left as it was" "[ -f '$folder/history.sqlite3' ] && [ \"\$(sha256sum <'$folder/history.sqlite3')\" = '$before' ]"
  fi
}

fault corrupt 'head -c 8192 /dev/urandom >"$folder/history.sqlite3"' aside
fault future-version 'good_file "$folder" && python3 -c "import sqlite3,sys; sqlite3.connect(sys.argv[1]).execute(\"PRAGMA user_version = 9\")" "$folder/history.sqlite3"' same
# Another writer holds the file's lock for as long as the case runs.
fault second-writer 'good_file "$folder" && { python3 -c "import fcntl,sys,time; f=open(sys.argv[1],\"a\"); fcntl.flock(f, fcntl.LOCK_EX); time.sleep(60)" "$folder/history.sqlite3.lock" & pids+=("$!"); sleep 1; }' same
if [ -n "$root" ]; then
  fault read-only-folder 'good_file "$folder" && mount --bind "$folder" "$folder" && mounts+=("$folder") && mount -o remount,ro,bind "$folder"' same
  fault full-disk 'mount -t tmpfs -o size=128k,mode=0700 tmpfs "$folder" && mounts+=("$folder") && good_file "$folder" && { head -c 1M /dev/zero >"$folder/filler" 2>/dev/null; true; }' same
else
  fault read-only-folder 'good_file "$folder" && chmod 0500 "$folder"' same
  echo "skip: full-disk (a small tmpfs needs root)"
fi
exit $fail
