#!/usr/bin/env bash
# Runs the real executable on the recorded machines and checks the temperatures,
# fans, power and raw sensors that their hwmon and power-supply files imply.
set -u
exe=$1
machines=$2/tests/fixtures/sysroots
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
# The replays as a normal user run a copy: the build may sit in a folder only its owner may enter.
cp "$exe" "$tmp/kelvora" && chmod 0755 "$tmp/kelvora" && exe=$tmp/kelvora

# Each run replays a copy, which some checks change first (a file's mode, a chip's name).
replay() { rm -rf "$tmp/root"; cp -R "$machines/$1" "$tmp/root"; chmod -R a+rX "$tmp"; }

# Every file of the replay with its content and modification time: a replay only reads.
recording() {
  (cd "$tmp/root" && find . -type f -printf '%p %T@\n' | sort && find . -type f -exec sha256sum {} + | sort)
}

# The applesmc key interface is the driver's root-only file: a normal user cannot open
# it for writing. Runs the command as nobody (or, when not root, with the file read-only).
as_normal_user() {
  chmod 0444 "$tmp/root/sys/devices/platform/applesmc.768/key_at_index"
  if [ "$(id -u)" = 0 ]; then setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; else "$@"; fi
}

# what, expected snapshot fields and raw sensors as JSON, then the command to run the
# replay under (none: as this user)
check() {
  local what=$1 expected=$2 recorded; shift 2
  recorded=$(recording)
  if ! KELVORA_SYSROOT="$tmp/root" "$@" timeout 60 "$exe" --dump >"$tmp/dump.json" ||
     ! KELVORA_SYSROOT="$tmp/root" "$@" timeout 60 "$exe" --dump-raw >"$tmp/raw.json"; then
    echo "FAIL: $what: kelvora did not exit 0"; fail=1; return
  fi
  if [ "$(recording)" != "$recorded" ]; then
    echo "FAIL: $what: the replay changed the recording"; fail=1; return
  fi
  if [ ! -s "$tmp/dump.json" ] || [ ! -s "$tmp/raw.json" ]; then
    echo "FAIL: $what: kelvora printed nothing"; fail=1; return
  fi
  if python3 - "$tmp/dump.json" "$tmp/raw.json" "$expected" <<'PY'
import json, math, sys
dump = json.load(open(sys.argv[1]))
raw = json.load(open(sys.argv[2]))
want = json.loads(sys.argv[3])
problems = []
def same(a, b):
    if isinstance(a, float) or isinstance(b, float):
        return isinstance(a, (int, float)) and isinstance(b, (int, float)) and math.isclose(a, b, rel_tol=1e-9)
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b
for snapshot, where in ((dump, "--dump"), (raw["snapshot"], "--dump-raw snapshot")):
    for key in ("temperatures", "fanCount", "fans", "powerWatts"):
        if not same(snapshot.get(key), want.get(key)):
            problems.append(f"{where} {key}: {snapshot.get(key)!r}, expected {want.get(key)!r}")
if not same(raw["rawSensors"], want["rawSensors"]):
    problems.append(f"rawSensors: {raw['rawSensors']!r}, expected {want['rawSensors']!r}")
for p in problems:
    print("  " + p)
sys.exit(1 if problems else 0)
PY
  then echo "ok: $what"; else echo "FAIL: $what"; fail=1; fi
}

replay intel-hybrid-laptop
check intel-hybrid-laptop '{
  "temperatures": {"cpuAverage": 57.6, "cpuMax": 62.0, "ssd": 38.85, "other": 48.0,
                   "sources": {"cpu": "HID", "ssd": "HID", "other": "HID"}},
  "fanCount": 1, "fans": [{"rpm": 2650.0, "maxRPM": 4900.0}], "powerWatts": 8.25,
  "rawSensors": {"HID:CPU coretemp Package id 0": 62.0, "HID:CPU coretemp Core 0": 58.0,
                 "HID:CPU coretemp Core 4": 60.0, "HID:CPU coretemp Core 8": 55.0,
                 "HID:CPU coretemp Core 12": 53.0, "HID:SSD nvme Composite": 38.85,
                 "HID:acpitz temp1": 48.0, "HID:dell_smm Ambient": 41.0}}'

# hwmon4 is a runtime-suspended GPU: it gives no temperature and is not woken.
# The GPU's own power1_average is not the machine's power.
replay amd-desktop
check amd-desktop '{
  "temperatures": {"cpuAverage": 63.375, "cpuMax": 65.5, "gpu": 56.666666666666664, "ssd": 45.85,
                   "other": 39.5, "sources": {"cpu": "HID", "gpu": "HID", "ssd": "HID", "other": "HID"}},
  "fanCount": 3, "fans": [{"rpm": 1200.0, "maxRPM": 3300.0}, {"rpm": 850.0}, {"rpm": 1100.0}],
  "rawSensors": {"HID:CPU k10temp Tctl": 65.5, "HID:CPU k10temp Tccd1": 61.25,
                 "HID:GPU amdgpu edge": 52.0, "HID:GPU amdgpu junction": 58.0, "HID:GPU amdgpu mem": 60.0,
                 "HID:SSD nvme Composite": 41.85, "HID:SSD nvme Sensor 1": 45.85,
                 "HID:nct6798 SYSTIN": 34.0, "HID:nct6798 AUXTIN0": 39.5}}'

replay no-sensors
check no-sensors '{"rawSensors": {}}'

# An Intel Mac with the applesmc driver. Where its key interface can be written (root),
# the SMC is that interface; the recording's key files hold the one key last selected,
# TC0P, and neither fans nor power.
replay macbook-pro-applesmc
check "macbook-pro-applesmc as root" '{
  "temperatures": {"cpuAverage": 58.5, "cpuMax": 58.5, "sources": {"cpu": "SMC"}},
  "fanCount": 0, "fans": [],
  "rawSensors": {"HID:CPU coretemp Package id 0": 59.0, "HID:CPU coretemp Core 0": 57.0,
                 "HID:CPU coretemp Core 1": 56.0, "SMC:TC0P": 58.5}}'

# Elsewhere the SMC keys come from the driver's sensor files, readable by everyone: its
# fans, and its temperatures under their key names, grouped as SMC keys are; the power
# comes from the discharging battery.
replay macbook-pro-applesmc
check "macbook-pro-applesmc as a normal user" '{
  "temperatures": {"cpuAverage": 59.125, "cpuMax": 60.0, "gpu": 52.0, "battery": 31.0, "other": 55.0,
                   "sources": {"cpu": "SMC", "gpu": "SMC", "battery": "SMC", "other": "SMC"}},
  "fanCount": 1, "fans": [{"rpm": 2160.0, "maxRPM": 6156.0}], "powerWatts": 10.5,
  "rawSensors": {"HID:CPU coretemp Package id 0": 59.0, "HID:CPU coretemp Core 0": 57.0,
                 "HID:CPU coretemp Core 1": 56.0, "SMC:TA0P": 34.0, "SMC:TB0T": 31.0, "SMC:TC0E": 60.0,
                 "SMC:TC0P": 58.25, "SMC:TCGC": 55.0, "SMC:TG0P": 52.0}}' as_normal_user

# A chip name and a label that are not UTF-8 reach the dump with U+FFFD in their place.
replay no-sensors
chip=$tmp/root/sys/class/hwmon/hwmon0
mkdir -p "$chip"
printf 'fan\xffctl\n' >"$chip/name"
printf 'Die \xe2\x82\n' >"$chip/temp1_label"
echo 45000 >"$chip/temp1_input"
check "text that is not UTF-8" '{
  "temperatures": {"other": 45.0, "sources": {"other": "HID"}},
  "rawSensors": {"HID:fan\ufffdctl Die \ufffd": 45.0}}'

exit $fail
