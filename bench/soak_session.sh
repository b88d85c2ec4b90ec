# shellcheck shell=bash
# Sourced by the soak scripts: a private X server and the application on it,
# with nothing of the user's (own settings, no session bus: the label window
# stands in for the tray). Sets $tmp, $xvfb, $app and DISPLAY; cleans up on exit.
#
#   start_session INTERVAL EXECUTABLE   (BENCH_DISPLAY=N takes display :N, else a free one)
#   popover_width   the popover's width when one of the app's windows is it
#   ensure_alive NAME  stops the script when the application has ended

. bench/private_x_server.sh

tmp=$(mktemp -d)
xvfb=
app=
cleanup() {
  if [ -n "$app" ]; then kill "$app" 2>/dev/null; wait "$app" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

start_session() {
  export XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data XDG_STATE_HOME=$tmp/state XDG_RUNTIME_DIR=$tmp
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$tmp/no-bus
  mkdir -p "$XDG_CONFIG_HOME/kelvora"
  printf '{"interval": %d}\n' "$1" >"$XDG_CONFIG_HOME/kelvora/preferences.json"

  start_x_server "$tmp"

  "$2" >"$tmp/app.log" 2>&1 &
  app=$!
}

popover_width() {
  for w in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
    xdotool getwindowgeometry "$w" | awk '/Geometry/ { split($2, g, "x"); print g[1] }'
  done | grep -x 340 | head -1
}

ensure_alive() {
  kill -0 "$app" 2>/dev/null && return 0
  local status=0
  wait "$app" || status=$?
  app=
  echo "$1: the application ended (status $status); its output:" >&2
  cat "$tmp/app.log" >&2
  exit 1
}
