#!/usr/bin/env python3
"""Replays each recorded machine through the real `kelvora --dump` and checks
the figures its files imply. Temperatures, fans and power are another reader's
business and are not checked here."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

exe, fixtures = sys.argv[1], sys.argv[2]
ABSENT = object()

# Per machine: key -> expected value (ABSENT: must not be in the dump).
# Memory figures are MemTotal - MemAvailable, MemTotal and SwapTotal - SwapFree
# of the recording's /proc/meminfo, in bytes.
machines = {
    "intel-hybrid-laptop": {
        "model": "Laptop 13 (12th Gen Intel Core)",
        "chip": "12th Gen Intel(R) Core(TM) i5-1235U",
        "cpuCount": 12,
        # cpu_core 0-3, cpu_atom 4-11: the walk lists the level holding CPU 0 first.
        "cpuGroups": [("Performance", 4), ("Efficiency", 8)],
        "memoryUsed": (16075240 - 9876544) * 1024,
        "memoryTotal": 16075240 * 1024,
        "swapUsed": (8388604 - 7340028) * 1024,
        "memoryPressure": "normal",  # some avg10 0.52, full 0.11
        "gpuUsage": ABSENT,  # its GPU reports no load
        "battery": {"percent": 0.85, "isCharging": False, "onACPower": False, "cycleCount": 123,
                    "healthPercent": 0.9, "maxCapacityMAh": 4500, "designCapacityMAh": 5000},
    },
    "amd-desktop": {
        "model": "MS-7C91",
        "chip": "AMD Ryzen 7 5800X 8-Core Processor",
        "cpuCount": 16,
        "cpuGroups": ABSENT,  # one kind of core
        "memoryUsed": (32772472 - 3276844) * 1024,
        "memoryTotal": 32772472 * 1024,
        "swapUsed": (2097148 - 102400) * 1024,
        "memoryPressure": "critical",  # full avg10 12.05
        "gpuUsage": 0.37,  # card0 at 37 %; card1 sleeps and is not woken for its 90 %
        "battery": ABSENT,
    },
    "arm-board": {
        "model": "Radxa ROCK 5B",  # device-tree model, no DMI
        "chip": ABSENT,  # arm64 cpuinfo has no model name
        "cpuCount": 8,
        # capacity 414 on CPUs 0-3, 1024 on 4-7
        "cpuGroups": [("Efficiency", 4), ("Performance", 4)],
        "memoryUsed": (16110012 - 13456780) * 1024,
        "memoryTotal": 16110012 * 1024,
        "swapUsed": 0,
        "memoryPressure": ABSENT,  # no /proc/pressure on this kernel
        "gpuUsage": ABSENT,
        "battery": ABSENT,
    },
    "macbook-pro-applesmc": {
        "model": "MacBookPro11,1",
        "chip": "Intel(R) Core(TM) i5-4278U CPU @ 2.60GHz",
        "cpuCount": 4,
        "cpuGroups": ABSENT,
        "memoryUsed": (8058900 - 3811020) * 1024,
        "memoryTotal": 8058900 * 1024,
        "swapUsed": (2097148 - 1835004) * 1024,
        "memoryPressure": "warning",  # some avg10 12.40, full 3.20
        "gpuUsage": ABSENT,
        "battery": {"percent": 0.72, "isCharging": False, "onACPower": False, "cycleCount": 412,
                    "healthPercent": 0.95, "maxCapacityMAh": 5700, "designCapacityMAh": 6000},
    },
}

failures = 0


def check(machine, what, ok):
    global failures
    print(("ok" if ok else "FAIL") + f": {machine}: {what}")
    failures += 0 if ok else 1


# Each run replays a copy: whatever a replay does, the recordings under tests/ stay as they are.
replays = tempfile.TemporaryDirectory()
for machine, expected in machines.items():
    root = shutil.copytree(os.path.join(fixtures, machine), os.path.join(replays.name, machine))
    env = dict(os.environ, KELVORA_SYSROOT=root)
    run = subprocess.run([exe, "--dump"], env=env, capture_output=True, text=True, timeout=60)
    check(machine, "--dump exits 0", run.returncode == 0)
    dump = json.loads(run.stdout)

    for key in ("model", "chip", "memoryUsed", "memoryTotal", "swapUsed", "memoryPressure", "gpuUsage"):
        want = expected[key]
        if want is ABSENT:
            check(machine, f"no {key}", key not in dump)
        else:
            check(machine, f"{key} = {want!r} (got {dump.get(key)!r})", dump.get(key) == want)

    # The recording's counters stand still between the two samples: no CPU is busy.
    cores = dump.get("cpuCores", [])
    check(machine, f"{expected['cpuCount']} cpuCores, all idle",
          len(cores) == expected["cpuCount"] and set(cores) == {0})
    check(machine, "cpuUsage 0", dump.get("cpuUsage") == 0)
    groups = dump.get("cpuGroups", ABSENT)
    if expected["cpuGroups"] is ABSENT:
        check(machine, "no cpuGroups", groups is ABSENT)
    else:
        got = [(g["name"], g["count"]) for g in groups] if groups is not ABSENT else None
        check(machine, f"cpuGroups {expected['cpuGroups']} (got {got})", got == expected["cpuGroups"])

    battery = dump.get("battery", ABSENT)
    if expected["battery"] is ABSENT:
        check(machine, "no battery", battery is ABSENT)
    else:
        check(machine, f"battery {expected['battery']} (got {battery})", battery == expected["battery"])

    # Counters that stand still give a rate of 0, not an absent one.
    check(machine, "network rates 0",
          dump.get("netDownBytesPerSec") == 0 and dump.get("netUpBytesPerSec") == 0)

    # A recording does not replay its disk: the figures are those of the folder it lies in.
    vfs = os.statvfs(root)
    total = vfs.f_blocks * vfs.f_frsize
    free = vfs.f_bavail * vfs.f_frsize
    check(machine, "diskTotal of the recording's folder", dump.get("diskTotal") == total)
    check(machine, "diskFree of the recording's folder within 0.5 %",
          "diskFree" in dump and abs(dump["diskFree"] - free) <= 0.005 * total)

sys.exit(1 if failures else 0)
