#!/usr/bin/env bash
# The DNS-SD advertisement end to end, inside a private network namespace with
# its own D-Bus and avahi-daemon, so nothing is multicast beyond it: while
# lan_host listens, kelvora-phone browse finds it by name and port, also after
# avahi-daemon restarts; after it stops, it is gone. Exits 77 (skipped) where
# no namespace can be made.
#   mdns_in_namespace.sh LAN_HOST KELVORA_PHONE
set -uo pipefail
lan_host=$1
phone=$2

here=$(dirname "$0")
# shellcheck source=mdns_namespace.sh
. "$here/mdns_namespace.sh"

umask 077
echo 00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff >"$work/key"
"${ns_env[@]}" "$lan_host" --key-file "$work/key" --mac-id "kelvora-mdns-test" >"$work/host.log" 2>&1 &
host=$!
pids+=($host)
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^port \([0-9]*\)$/\1/p' "$work/host.log" | head -1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "lan_host did not report its port"

expected=$(printf 'kelvora-mdns-test\t10.213.0.1\t%s' "$port")
expect_found() {
  local found=
  for _ in $(seq 20); do
    in_ns "$phone" browse --timeout 1 >"$work/browse.out" 2>&1
    grep -qxF "$expected" "$work/browse.out" && { found=yes; break; }
    sleep 0.2
  done
  [ -n "$found" ] || fail "browse did not find the service $1: $(cat "$work/browse.out")"
  echo "found $1: $expected"
}
expect_found "while listening"

# The daemon restarts (as on a package upgrade): the service comes back by itself.
kill -TERM "$avahi"
wait "$avahi"
"${avahi_cmd[@]}" >>"$work/avahi.log" 2>&1 &
avahi=$!
pids+=($avahi)
expect_found "after the daemon restarted"

kill -TERM "$host"
wait "$host"; status=$?
[ "$status" -eq 0 ] || fail "lan_host did not stop cleanly (status $status)"
gone=
for _ in $(seq 20); do
  in_ns "$phone" browse --timeout 1 >"$work/browse.out" 2>&1
  grep -q '^kelvora-mdns-test' "$work/browse.out" || { gone=yes; break; }
  sleep 0.2
done
[ -n "$gone" ] || fail "the service is still advertised after stop: $(cat "$work/browse.out")"
echo "gone after stop"
