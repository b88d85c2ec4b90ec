#!/usr/bin/env bash
# Two starts of the real application on a private X server with no tray: one
# label window stays, the second start exits 0 and the first opens its
# popover; two starts at once end with one instance. Once over the session
# bus, once over the runtime socket where there is no bus. Starts its own Xvfb
# (on a display number it picks itself, so parallel tests never share one).
# Its windows carry the packaged icon and the X class that the desktop entry
# names, so task bars match them to the entry.
set -u
exe=$1
desktop_entry=$2
icon=$3
fail=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; fail=1; fi; }
tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

popoverWidth=340
# Visible windows of the application, as "width height" lines.
windows() {
  local w
  for w in $(xdotool search --onlyvisible --class kelvora 2>/dev/null); do
    xdotool getwindowgeometry "$w" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p'
  done
}
labelWindows() { windows | awk -v p=$popoverWidth '$1 != p' | wc -l; }
# The class half of a window's WM_CLASS.
windowClass() { xprop -id "$1" WM_CLASS | sed -n 's/.*= ".*", "\(.*\)"$/\1/p'; }
# Whether a window's _NET_WM_ICON has a pixel of the colour (opaque, as 0xffRRGGBB).
iconHasColour() { xprop -notype -id "$1" 32x _NET_WM_ICON | tr ',' '\n' | grep -qx " *$2"; }
startup_class=$(sed -n 's/^StartupWMClass=//p' "$desktop_entry")
# The icon's plate: the colour of its first shape.
plate=0xff$(sed -n 's/.*<rect [^>]*fill="#\([0-9a-f]\{6\}\)".*/\1/p' "$icon" | head -n 1)
popovers() { windows | awk -v p=$popoverWidth '$1 == p' | wc -l; }
waitUntil() {  # condition, seconds
  local i
  for ((i = 0; i < $2 * 10; i++)); do eval "$1" && return 0; sleep 0.1; done
  return 1
}

run_case() {  # name; the environment is set by the caller
  local name=$1 first second status running
  export XDG_RUNTIME_DIR=$tmp/$name/run XDG_CONFIG_HOME=$tmp/$name/config XDG_STATE_HOME=$tmp/$name/state
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR"

  "$exe" & first=$!; pids+=("$first")
  check "$name: the first start shows one label window" "waitUntil '[ \$(labelWindows) -eq 1 ]' 20"
  local window
  window=$(xdotool search --onlyvisible --class kelvora | head -n 1)
  check "$name: its X class is the desktop entry's StartupWMClass ($startup_class)" \
    "[ -n '$startup_class' ] && [ \"\$(windowClass $window)\" = '$startup_class' ]"
  check "$name: its window icon is the packaged one (plate $plate)" "iconHasColour $window $plate"
  check "$name: no popover before the second start" "[ \$(popovers) -eq 0 ]"
  timeout 20 "$exe"; status=$?
  check "$name: the second start exits 0 (was $status)" "[ $status -eq 0 ]"
  check "$name: the first start's popover opens" "waitUntil '[ \$(popovers) -eq 1 ]' 10"
  check "$name: still one label window, and the first start runs on" \
    "[ \$(labelWindows) -eq 1 ] && kill -0 $first"
  check "$name: with no account, the cloud's database library is not loaded" "! grep -q libpq /proc/$first/maps"
  kill "$first"; wait "$first" 2>/dev/null
  waitUntil '[ $(labelWindows) -eq 0 ]' 10

  # Two starts at once: one holds the session, the other hands over and exits 0.
  "$exe" & first=$!; pids+=("$first")
  "$exe" & second=$!; pids+=("$second")
  check "$name: of two starts at once one exits 0" "waitUntil '! kill -0 $first 2>/dev/null || ! kill -0 $second 2>/dev/null' 20"
  running=0
  for p in $first $second; do
    if kill -0 "$p" 2>/dev/null; then running=$((running + 1)); else wait "$p"; status=$?; fi
  done
  check "$name: one instance runs, the other ended with 0 (was $status)" "[ $running -eq 1 ] && [ $status -eq 0 ]"
  check "$name: and one label window is shown" "waitUntil '[ \$(labelWindows) -eq 1 ]' 10"
  kill "$first" "$second" 2>/dev/null; wait "$first" "$second" 2>/dev/null
  waitUntil '[ $(labelWindows) -eq 0 ]' 10
}

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null & pids+=("$!")
waitUntil '[ -s "$tmp/display" ]' 20 || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=:$(cat "$tmp/display")
unset XAUTHORITY WAYLAND_DISPLAY QT_QPA_PLATFORM

# No session bus: the runtime socket.
DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/kelvora-test-bus run_case socket
# A private session bus of this test's own: the well-known name.
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$tmp/bus.address" 4>"$tmp/bus.pid"
pids+=("$(cat "$tmp/bus.pid")")
DBUS_SESSION_BUS_ADDRESS=$(cat "$tmp/bus.address") run_case bus

exit $fail
