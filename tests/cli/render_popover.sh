#!/usr/bin/env bash
# Renders the popover through the real executable, with a display (Xvfb) and
# without one, and checks the pictures and the exit status.
set -u
exe=$1
src=$2
fail=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; fail=1; fi; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Nothing of the user's: own settings folders, and no session bus.
export XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data XDG_STATE_HOME=$tmp/state XDG_RUNTIME_DIR=$tmp
export DBUS_SESSION_BUS_ADDRESS=unix:path=$tmp/no-bus
probe() { python3 "$src/tests/cli/png_probe.py" "$1"; }

# The four runs take about 8 seconds each; they run side by side.
start=$(date +%s)
xvfb-run -a "$exe" --render-popover "$tmp/light.png" >"$tmp/light.out" 2>&1 &
light=$!
(unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM; exec "$exe" --render-popover "$tmp/dark.png" --dark) \
  >"$tmp/dark.out" 2>&1 &
dark=$!
(unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM; exec "$exe" --render-popover "$tmp/missing/p.png") \
  >"$tmp/missing.out" 2>&1 &
missing=$!
mkdir "$tmp/folder"
(unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM; exec "$exe" --render-popover "$tmp/folder") \
  >"$tmp/folder.out" 2>"$tmp/folder.err" &
folder=$!
wait $light; light_status=$?
wait $dark; dark_status=$?
wait $missing; missing_status=$?
wait $folder; folder_status=$?
elapsed=$(($(date +%s) - start))

check "with a display: exits 0 and writes a light PNG 340 wide" \
  "[ $light_status -eq 0 ] && read w h l < <(probe '$tmp/light.png') && [ \$w -eq 340 ] && [ \$h -gt 200 ] && [ \$l -gt 160 ]"
check "without a display: exits 0 and writes a dark PNG 340 wide" \
  "[ $dark_status -eq 0 ] && read w h l < <(probe '$tmp/dark.png') && [ \$w -eq 340 ] && [ \$h -gt 200 ] && [ \$l -lt 90 ]"
check "light and dark pictures have the same height" \
  "[ \"\$(probe '$tmp/light.png' | cut -d' ' -f2)\" = \"\$(probe '$tmp/dark.png' | cut -d' ' -f2)\" ]"
check "a path in a missing folder writes nothing and exits 0" \
  "[ $missing_status -eq 0 ] && [ ! -e '$tmp/missing' ]"
check "and says which file it could not write, and why, in one line" \
  "[ \"\$(grep -v '^QStandardPaths' '$tmp/missing.out')\" = 'kelvora: could not write $tmp/missing/p.png: No such file or directory' ]"
check "a folder given as the path is left as it was, with one line and exit 0" \
  "[ $folder_status -eq 0 ] && [ -z \"\$(ls -A '$tmp/folder')\" ] && [ ! -s '$tmp/folder.out' ] && [ \$(grep -vc '^QStandardPaths' '$tmp/folder.err') -eq 1 ] && grep -q '^kelvora: could not write $tmp/folder: ' '$tmp/folder.err'"
check "rendering takes about 8 seconds" "[ $elapsed -ge 7 ] && [ $elapsed -le 30 ]"
check "a picture written prints nothing but the toolkit's own notes" \
  "! grep -qv -e '^QStandardPaths' '$tmp/dark.out'"

# What each run said, for a failure to be read from the log.
if [ $fail -ne 0 ]; then
  for run in light dark missing folder; do echo "--- what the $run run printed"; cat "$tmp/$run".out "$tmp/$run".err 2>/dev/null; done
  probe "$tmp/light.png"; probe "$tmp/dark.png"
fi
exit $fail
