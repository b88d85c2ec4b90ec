#!/usr/bin/env bash
# The menu-bar application on a private X server, its popover opened and closed
# once every period, watched from outside: resident memory, private memory
# (Private_Clean + Private_Dirty of /proc/PID/smaps_rollup) and its dirty part,
# read at the end of each period. The clean part is mostly library code that
# no other process on the machine happens to map; the dirty part is the
# process's own (heap, stacks, relocated data). A measurement, not a test.
#
#   bench/memory_soak.sh [MINUTES] [PERIOD] [INTERVAL] [EXECUTABLE]
#
# MINUTES of watching (default 60), one opening and closing every PERIOD seconds
# (default 60; a shorter one compresses time), the sampling INTERVAL in seconds
# (2, 5 or 10; default 5), EXECUTABLE default build/kelvora. The popover stays
# open a sixth of each period. Prints one line per period, then the slope of
# both figures over all periods but the first ten (the last 50 minutes of an hour).
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-60}
period=${2:-60}
interval=${3:-5}
exe=${4:-build/kelvora}
open_for=$((period / 6 > 0 ? period / 6 : 1))

. bench/soak_session.sh
start_session "$interval" "$exe"

# resident, private, private dirty KiB
measure() {
  awk '/^Rss:/ { r = $2 } /^Private_(Clean|Dirty):/ { p += $2 } /^Private_Dirty:/ { d = $2 } END { print r, p, d }' \
      "/proc/$app/smaps_rollup"
}

# The label window sits at the top-right corner: a click there opens the
# popover, a click elsewhere closes it.
open_popover() {
  for _ in $(seq 10); do
    xdotool mousemove $((screen_width - 2)) 4 click 1 2>/dev/null || true
    sleep 0.5
    [ -n "$(popover_width)" ] && return 0
    sleep 0.5
  done
  return 1
}
close_popover() {
  xdotool mousemove 10 700 click 1 2>/dev/null || true
  sleep 0.3
  [ -z "$(popover_width)" ] || { sleep 1; [ -z "$(popover_width)" ]; }
}

sleep 3  # the first samples land
ensure_alive memory_soak
read -r rss0 priv0 dirty0 < <(measure)
printf '%8s %8s %9s %9s %10s\n' minutes opens "RSS KiB" "priv KiB" "dirty KiB"
printf '%8.1f %8d %9d %9d %10d\n' 0 0 "$rss0" "$priv0" "$dirty0"
readings=$tmp/readings
: >"$readings"
opens=0
missed=0
steps=$((minutes * 60 / period))
start=$(date +%s)
for i in $(seq "$steps"); do
  if open_popover; then opens=$((opens + 1)); else missed=$((missed + 1)); fi
  sleep "$open_for"
  close_popover || missed=$((missed + 1))
  # the next reading falls at the end of this period
  wait_until=$((start + i * period))
  now=$(date +%s)
  [ "$wait_until" -gt "$now" ] && sleep $((wait_until - now))
  ensure_alive memory_soak
  read -r rss priv dirty < <(measure)
  t=$(awk -v s="$(($(date +%s) - start))" 'BEGIN { printf "%.2f", s / 60 }')
  printf '%8.1f %8d %9d %9d %10d\n' "$t" "$opens" "$rss" "$priv" "$dirty"
  echo "$t $rss $priv $dirty" >>"$readings"
done

# least-squares slope in KiB per minute over the readings after the first ten periods
awk -v skip=10 '
  NR > skip { n++; t[n] = $1; r[n] = $2; p[n] = $3; d[n] = $4 }
  function slope(y,   i, st, sy, stt, sty) {
    for (i = 1; i <= n; i++) { st += t[i]; sy += y[i]; stt += t[i] * t[i]; sty += t[i] * y[i] }
    return (n * sty - st * sy) / (n * stt - st * st)
  }
  END {
    if (n < 3) { print "too short for a slope (more than 12 periods needed)"; exit }
    printf "slope over the last %.1f minutes (%d readings), KiB/min: RSS %+.2f, private %+.2f, dirty %+.2f\n",
           t[n] - t[1], n, slope(r), slope(p), slope(d)
  }' "$readings"
echo "popover opened $opens times; $missed openings or closings missed"
