#!/usr/bin/env bash
# The idle menu-bar application in an XEmbed tray (trayer), side by side with
# a peer that shows the same kind of figures in a panel: xfce4-panel's
# systemload plugin, which runs in a process of its own. Both on one private
# X server, both sampling at the same interval, watched over the same minutes
# from outside: CPU time of every thread (schedstat). A measurement, not a test.
#
#   bench/tray_soak.sh [MINUTES] [INTERVAL] [EXECUTABLE]
#
# MINUTES of watching (default 5), the sampling INTERVAL in seconds (default
# 5), EXECUTABLE default build/kelvora. BENCH_DISPLAY=N runs the X server as
# :N rather than on a number it picks. Prints one line every 30 seconds, then
# the averages over the whole run.
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in Xvfb trayer xfce4-panel dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "tray_soak: $tool is not installed (scripts/setup installs it)" >&2; exit 1; }
done
. bench/private_x_server.sh
minutes=${1:-5} interval=${2:-5} exe=${3:-build/kelvora} period=30

tmp=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

export XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data XDG_STATE_HOME=$tmp/state XDG_CACHE_HOME=$tmp/cache XDG_RUNTIME_DIR=$tmp
mkdir -p "$XDG_CONFIG_HOME/kelvora" "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
printf '{"interval": %d}\n' "$interval" >"$XDG_CONFIG_HOME/kelvora/preferences.json"
# One panel along the bottom holding the systemload plugin alone, updating at the same interval.
cat >"$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=10;x=0;y=0"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="length" type="uint" value="50"/>
      <property name="size" type="uint" value="24"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systemload">
      <property name="timeout" type="uint" value="$((interval * 1000))"/>
    </property>
  </property>
</channel>
EOF

start_x_server "$tmp"
pids+=("$xvfb")

# The panel and its settings daemon on a bus of their own; the application on
# none, so that it docks in the XEmbed tray.
eval "$(dbus-daemon --session --fork --print-address 1 --print-pid 1 | {
  read -r address; read -r pid; echo "DBUS_SESSION_BUS_ADDRESS=$address DBUS_SESSION_BUS_PID=$pid"; })"
export DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_PID
xfce4-panel --disable-wm-check >"$tmp/panel.log" 2>&1 &
pids+=($!)
panel=$!
trayer --edge top --align right --widthtype request --height 24 --SetDockType true --transparent false \
  >"$tmp/trayer.log" 2>&1 &
pids+=($!)
sleep 2
DBUS_SESSION_BUS_ADDRESS=unix:path=$tmp/no-bus "$exe" >"$tmp/app.log" 2>&1 &
pids+=($!)
app=$!

# The plugin's own process, started by the panel.
plugin=
for _ in $(seq 50); do
  plugin=$(pgrep -P "$panel" -f 'wrapper-2.0.*systemload' || true)
  [ -n "$plugin" ] && break
  sleep 0.2
done
[ -n "$plugin" ] || { echo "tray_soak: the systemload plugin did not start" >&2; cat "$tmp/panel.log" >&2; exit 1; }

alive() {
  for pid in "$app" "$plugin"; do
    kill -0 "$pid" 2>/dev/null && continue
    echo "tray_soak: process $pid ended; the application said:" >&2
    cat "$tmp/app.log" >&2
    exit 1
  done
}
# Each thread's CPU time in ns (schedstat), one "tid ns" line each, into a file.
threads() { for f in /proc/"$1"/task/*/schedstat; do t=${f%/schedstat}; echo "${t##*/} $(cut -d' ' -f1 "$f" 2>/dev/null)"; done >"$2"; }
# The CPU time spent between two such files: a thread that came is counted
# whole, one that ended loses only its last moments (a sum over the threads
# alive at each end would lose all of its time).
spent() { awk 'NR == FNR { before[$1] = $2; next } $2 != "" { ns += $2 - before[$1] } END { printf "%d", ns }' "$1" "$2"; }

sleep 10  # the first samples of both, and the icons drawn
alive
threads "$app" "$tmp/app.0"
threads "$plugin" "$tmp/plugin.0"
t0=$(date +%s.%N) tl=$t0 app_ns=0 plugin_ns=0
echo "kelvora pid $app ($(ls /proc/"$app"/task | wc -l) threads), systemload plugin pid $plugin; interval ${interval} s"
printf '%8s %12s %12s\n' seconds "kelvora %" "systemload %"
for i in $(seq $((minutes * 60 / period))); do
  sleep "$period"
  alive
  threads "$app" "$tmp/app.1"
  threads "$plugin" "$tmp/plugin.1"
  t=$(date +%s.%N) a=$(spent "$tmp/app.0" "$tmp/app.1") p=$(spent "$tmp/plugin.0" "$tmp/plugin.1")
  mv "$tmp/app.1" "$tmp/app.0"
  mv "$tmp/plugin.1" "$tmp/plugin.0"
  app_ns=$((app_ns + a)) plugin_ns=$((plugin_ns + p))
  awk -v n=$((i * period)) -v a="$a" -v p="$p" -v t="$t" -v tl="$tl" \
    'BEGIN { d = (t - tl) * 1e9; printf "%8d %12.4f %12.4f\n", n, 100 * a / d, 100 * p / d }'
  tl=$t
done
awk -v a=$app_ns -v p=$plugin_ns -v t="$tl" -v t0="$t0" -v i="$interval" \
  'BEGIN { d = (t - t0) * 1e9; printf "whole run, %d s interval, %.0f s: kelvora %.4f %% of a core, systemload plugin %.4f %%\n", i, d / 1e9, 100 * a / d, 100 * p / d }'
