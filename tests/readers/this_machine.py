#!/usr/bin/env python3
"""Checks `kelvora --dump` on the machine it runs on against the kernel's own
files, read here independently, and the CPU figure under a known load."""
import json
import os
import re
import subprocess
import sys
import time

exe = sys.argv[1]
failures = 0


def check(what, ok):
    global failures
    print(("ok" if ok else "FAIL") + f": {what}")
    failures += 0 if ok else 1


def dump():
    env = {k: v for k, v in os.environ.items() if k != "KELVORA_SYSROOT"}
    run = subprocess.run([exe, "--dump"], env=env, capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)


def meminfo():
    values = {}
    for line in open("/proc/meminfo"):
        name, rest = line.split(":", 1)
        values[name] = int(rest.split()[0]) * 1024
    return values


def cpu_lines():
    return [line.split() for line in open("/proc/stat") if re.match(r"cpu\d+ ", line)]


def busy_and_total():
    busy = total = 0
    for fields in cpu_lines():
        user, nice, system, idle, iowait, irq, softirq, steal = (int(v) for v in fields[1:9])
        total += user + nice + system + idle + iowait + irq + softirq + steal
        busy += user + nice + system + irq + softirq + steal
    return busy, total


def pressure_level():
    avg10 = {}
    try:
        for line in open("/proc/pressure/memory"):
            kind, first = line.split()[:2]
            avg10[kind] = float(first.split("=")[1])
    except OSError:
        return None
    if avg10.get("full", 0) >= 10 or avg10["some"] >= 40:
        return "critical"
    return "warning" if avg10["some"] >= 10 else "normal"


d = dump()
mem = meminfo()

chip = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo") if line.startswith("model name")), None)
check(f"chip is /proc/cpuinfo's model name ({chip!r})", d.get("chip") == chip)
check("cpuUsage present", "cpuUsage" in d)
check(f"one cpuCores entry per CPU line of /proc/stat ({len(cpu_lines())})",
      len(d.get("cpuCores", [])) == len(cpu_lines()))
check("memoryTotal = MemTotal", d.get("memoryTotal") == mem["MemTotal"])
used = mem["MemTotal"] - mem["MemAvailable"]
check(f"memoryUsed {d.get('memoryUsed')} within 2 % of MemTotal - MemAvailable ({used})",
      "memoryUsed" in d and abs(d["memoryUsed"] - used) <= 0.02 * mem["MemTotal"])
check("swapUsed = SwapTotal - SwapFree", d.get("swapUsed") == mem["SwapTotal"] - mem["SwapFree"])
vfs = os.statvfs("/")
total, free = vfs.f_blocks * vfs.f_frsize, vfs.f_bavail * vfs.f_frsize
check("diskTotal = statvfs('/') within 0.5 %", "diskTotal" in d and abs(d["diskTotal"] - total) <= 0.005 * total)
check("diskFree = statvfs('/') within 0.5 %", "diskFree" in d and abs(d["diskFree"] - free) <= 0.005 * total)
check("network rates present", "netDownBytesPerSec" in d and "netUpBytesPerSec" in d)
level = pressure_level()
check(f"memoryPressure from PSI ({level})", d.get("memoryPressure") == level)

# Four busy processes; the dump's one-second figure against /proc/stat over the same run.
# Each one also stops by itself after 20 s, should this script be killed before its cleanup.
spin = "import time\nend = time.monotonic() + 20\nwhile time.monotonic() < end: pass"
spinners = [subprocess.Popen([sys.executable, "-c", spin]) for _ in range(4)]
try:
    time.sleep(0.3)  # let them reach full speed
    busy0, total0 = busy_and_total()
    loaded = dump()
    busy1, total1 = busy_and_total()
finally:
    for p in spinners:
        p.kill()
    for p in spinners:
        p.wait()
expected = (busy1 - busy0) / (total1 - total0)
got = loaded.get("cpuUsage")
check(f"cpuUsage under 4 busy processes {got} agrees with /proc/stat ({expected:.3f}) within 0.08",
      got is not None and abs(got - expected) <= 0.08)

sys.exit(1 if failures else 0)
