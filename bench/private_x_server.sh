# Sourced by the soak scripts: a private X server for the run.
#
# start_x_server DIR starts Xvfb as :$BENCH_DISPLAY when that is set, else on a
# number it picks itself; sets xvfb to its process and exports DISPLAY.
start_x_server() {
  local dir=$1
  if [ -n "${BENCH_DISPLAY:-}" ]; then
    Xvfb ":$BENCH_DISPLAY" -screen 0 1280x800x24 -nolisten tcp 2>/dev/null &
    xvfb=$!
    echo "$BENCH_DISPLAY" >"$dir/display"
    sleep 1
  else
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$dir/display" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 50); do [ -s "$dir/display" ] && break; sleep 0.1; done
  fi
  DISPLAY=:$(cat "$dir/display")
  export DISPLAY
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
}
