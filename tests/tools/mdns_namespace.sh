# Sourced by the tests that need DNS-SD: a private network namespace with a
# multicast link, its own system D-Bus and avahi-daemon, so nothing is
# multicast beyond it. Skips (exit 77) where no namespace can be made.
# Before sourcing, set phone to kelvora-phone (it checks that the daemon answers).
# Gives: in_ns COMMAND... (runs inside, on the private bus), ns_env (the same as
# an array, for background processes), fail MESSAGE, work (a scratch folder),
# avahi and avahi_cmd (the daemon and how to start it again), pids (killed at exit).

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "creating a network namespace needs root"
for tool in ip dbus-daemon avahi-daemon; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

ns=kelvora-mdns-$$
work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  ip netns del "$ns" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" INT TERM

fail() {
  echo "FAIL: $*"
  for log in "$work"/*.log; do [ -f "$log" ] && { echo "--- $log"; tail -n 20 "$log"; }; done
  exit 1
}

ip netns add "$ns" 2>/dev/null || skip "ip netns add was refused"
ns_env=(ip netns exec "$ns" env DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/bus")
in_ns() { "${ns_env[@]}" "$@"; }
# Background processes are started without a function around them, so that $!
# is the process itself (ip and env exec it) and killing it reaches it.

# Both ends of a veth pair inside the namespace: a link that carries multicast.
ip -n "$ns" link set lo up &&
  ip -n "$ns" link add kv0 type veth peer name kv1 &&
  ip -n "$ns" addr add 10.213.0.1/24 dev kv0 &&
  ip -n "$ns" link set kv0 up &&
  ip -n "$ns" link set kv1 up || fail "could not set up the namespace's link"

cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$work/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
cat >"$work/avahi.conf" <<CONF
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=kv0
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
CONF

"${ns_env[@]}" dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile >"$work/dbus.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S "$work/bus" ] && break; sleep 0.1; done
[ -S "$work/bus" ] || fail "the private D-Bus did not start"

# A /run of its own, so its pid file and socket never meet a daemon of the host.
avahi_cmd=("${ns_env[@]}" unshare --mount sh -c 'mount -t tmpfs tmpfs /run &&
  exec avahi-daemon --no-drop-root --no-chroot --no-rlimits -f "$0"' "$work/avahi.conf")
"${avahi_cmd[@]}" >"$work/avahi.log" 2>&1 &
avahi=$!
pids+=($avahi)
for _ in $(seq 100); do in_ns "$phone" browse --timeout 1 >/dev/null 2>&1 && break; sleep 0.1; done
in_ns "$phone" browse --timeout 1 >/dev/null 2>&1 || fail "avahi-daemon did not come up"

