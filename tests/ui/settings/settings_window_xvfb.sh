#!/usr/bin/env bash
# Runs the settings-window check on a private X server, on a recorded machine
# (so the about rows have figures to show); its preferences and login item
# live in a temporary folder. Skipped (77) without xvfb-run.
set -euo pipefail
program=$1
out=$2
machine=$3
if ! command -v xvfb-run >/dev/null; then
  echo "skipped: xvfb-run is missing (install xvfb)"
  exit 77
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$out"
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY \
  KELVORA_SYSROOT="$machine" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" XDG_RUNTIME_DIR="$home" \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$home/no-bus" QT_QPA_PLATFORM=xcb \
  timeout 60 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$program" "$out"
echo "screenshots: $out/settings-{light,dark}{,-alerts,-end}.png"
