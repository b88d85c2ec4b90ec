#!/usr/bin/env bash
# The menu-bar application on a private X server with its popover open, watched
# from outside: CPU time, wake-ups (voluntary context switches of all its
# threads), threads and resident memory over time. A measurement, not a test.
#
#   bench/popover_soak.sh [MINUTES] [INTERVAL] [EXECUTABLE]
#
# MINUTES of watching (default 15), the sampling INTERVAL in seconds (2, 5 or
# 10; default 5), EXECUTABLE default build/kelvora. BENCH_DISPLAY=N runs the X
# server as :N rather than on a number it picks; BENCH_SCREEN=1024x600 gives it
# a small screen, where the details scroll. Prints one line every 30 seconds,
# then the averages over the whole run and over its last 120 seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-15}
interval=${2:-5}
exe=${3:-build/kelvora}
period=30

. bench/soak_session.sh
start_session "$interval" "$exe"

# The label window sits at the top-right corner; a click there opens the popover.
opened=
for _ in $(seq 30); do
  sleep 1
  xdotool mousemove $((screen_width - 2)) 4 click 1 2>/dev/null || true
  sleep 1
  if [ -n "$(popover_width)" ]; then opened=1; break; fi
done
[ -n "$opened" ] || { echo "popover_soak: the popover did not open" >&2; cat "$tmp/app.log" >&2; exit 1; }
xdotool mousemove 10 700  # out of the way; the popover stays open

# nanoseconds of CPU, voluntary and involuntary switches, each summed over the
# live threads; thread count; resident KiB
measure() {
  local cpu switches=0 forced=0 threads rss
  cpu=$(cat /proc/"$app"/task/*/schedstat | awk '{ ns += $1 } END { printf "%d", ns }')
  for status in /proc/"$app"/task/*/status; do
    read -r v f < <(awk '/^voluntary_ctxt_switches/ { v = $2 } /^nonvoluntary_ctxt_switches/ { f = $2 } END { print v, f }' "$status" 2>/dev/null || echo "0 0")
    switches=$((switches + v)); forced=$((forced + f))
  done
  threads=$(awk '/^Threads/ { print $2 }' "/proc/$app/status")
  rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$app/status")
  echo "$cpu $switches $forced $threads $rss"
}
thread_names() { cat /proc/"$app"/task/*/comm 2>/dev/null | sort | uniq -c | awk '{ $1 = $1 } 1' | paste -sd, -; }

sleep 5  # the popover's first samples land
read -r cpu0 sw0 fo0 th0 rss0 < <(measure)
start=$(date +%s.%N)
echo "threads at the start: $(thread_names)"
printf '%8s %9s %10s %10s %8s %9s\n' seconds "cpu %" "wakeups/s" "forced/s" threads "RSS KiB"
printf '%8d %9s %10s %10s %8d %9d\n' 0 - - - "$th0" "$rss0"
declare -a at cpus sws
at+=("$start"); cpus+=("$cpu0"); sws+=("$sw0")
pooled=0
steps=$((minutes * 60 / period))
for i in $(seq "$steps"); do
  sleep "$period"
  ensure_alive popover_soak
  read -r cpu sw fo th rss < <(measure)
  now=$(date +%s.%N)
  awk -v t="$now" -v t0="${at[-1]}" -v c="$cpu" -v c0="${cpus[-1]}" -v s="$sw" -v s0="${sws[-1]}" \
      -v f="$fo" -v f0="${fo_prev:-$fo0}" -v n="$((i * period))" -v th="$th" -v rss="$rss" \
      'BEGIN { d = t - t0; printf "%8d %9.4f %10.2f %10.2f %8d %9d\n", n, 100 * (c - c0) / 1e9 / d, (s - s0) / d, (f - f0) / d, th, rss }'
  fo_prev=$fo
  at+=("$now"); cpus+=("$cpu"); sws+=("$sw")
  if thread_names | grep -q "Thread (pooled)"; then pooled=1; fi
done

last=$(( ${#at[@]} - 1 )); back=$(( last - 120 / period )); [ "$back" -lt 0 ] && back=0
summary() {
  awk -v t="${at[$2]}" -v t0="${at[$1]}" -v c="${cpus[$2]}" -v c0="${cpus[$1]}" -v s="${sws[$2]}" -v s0="${sws[$1]}" \
      -v what="$3" \
      'BEGIN { d = t - t0; printf "%s: %.4f %% of a core, %.2f wake-ups/s over %.0f s\n", what, 100 * (c - c0) / 1e9 / d, (s - s0) / d, d }'
}
summary 0 "$last" "whole run"
summary "$back" "$last" "last 120 s"
echo "threads now: $(thread_names)"
[ "$pooled" -eq 0 ] && echo "no \"Thread (pooled)\" worker was seen" || echo "\"Thread (pooled)\" workers were seen"
[ -n "$(popover_width)" ] && echo "the popover was still open at the end" || echo "the popover had closed by the end"
