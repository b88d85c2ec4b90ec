# Sourced by the soak scripts: a private X server for the run.
#
# start_x_server DIR starts Xvfb as :$BENCH_DISPLAY when that is set, else on a
# number it picks itself, with a screen of $BENCH_SCREEN (WIDTHxHEIGHT, default
# 1280x800); sets xvfb to its process and screen_width, and exports DISPLAY.
start_x_server() {
  local dir=$1 screen=${BENCH_SCREEN:-1280x800}
  screen_width=${screen%x*}
  if [ -n "${BENCH_DISPLAY:-}" ]; then
    Xvfb ":$BENCH_DISPLAY" -screen 0 "${screen}x24" -nolisten tcp 2>/dev/null &
    xvfb=$!
    echo "$BENCH_DISPLAY" >"$dir/display"
    sleep 1
  else
    Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$dir/display" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 50); do [ -s "$dir/display" ] && break; sleep 0.1; done
  fi
  DISPLAY=:$(cat "$dir/display")
  export DISPLAY
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
}
