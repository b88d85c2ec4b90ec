#!/usr/bin/env python3
"""What one `kelvora --dump` costs the machine, side by side with psutil
gathering the same figures the same way (bench/psutil_full_set.py --dump).

  bench/dump_start_bench.py [KELVORA [ROUNDS]]    default build/kelvora, 15 rounds

Each round runs the two once, in turns (which one goes first alternates), and
takes each process's user and system CPU time and page faults from wait4.
Prints the medians, the ratio of the dump's CPU time to psutil's, and the
dynamic loader's count of symbol relocations and the libraries the dump maps.
"""
import os
import pathlib
import statistics
import subprocess
import sys

here = pathlib.Path(__file__).resolve().parent
kelvora = sys.argv[1] if len(sys.argv) > 1 else str(here.parent / "build" / "kelvora")
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
python = "/usr/bin/python3"  # the system's, which python3-psutil installs into
commands = {
    "kelvora --dump": [kelvora, "--dump"],
    "psutil": [python, str(here / "psutil_full_set.py"), "--dump"],
}


def run(command, env=None):
    """CPU milliseconds (user + system) and minor page faults of one run."""
    with open(os.devnull, "wb") as null:
        process = subprocess.Popen(command, stdout=null, stderr=subprocess.PIPE, env=env)
        _, status, usage = os.wait4(process.pid, 0)
        stderr = process.stderr.read().decode(errors="replace")
        process.stderr.close()
    if status != 0:
        sys.exit(f"{command[0]} failed ({status}): {stderr.strip()}")
    return (usage.ru_utime + usage.ru_stime) * 1000, usage.ru_minflt, stderr


def loader_figures():
    env = dict(os.environ, LD_DEBUG="statistics")
    _, _, stderr = run(commands["kelvora --dump"], env)
    relocations = [line.split(":")[-1].strip() for line in stderr.splitlines() if "final number of relocations:" in line]
    env = dict(os.environ, LD_DEBUG="files")
    _, _, stderr = run(commands["kelvora --dump"], env)
    libraries = sum(1 for line in stderr.splitlines() if "calling init:" in line)
    return (relocations[0] if relocations else "?"), libraries


if subprocess.run([python, "-c", "import psutil"], capture_output=True).returncode != 0:
    sys.exit("psutil is not installed (scripts/setup installs python3-psutil)")

cpu = {name: [] for name in commands}
faults = {name: [] for name in commands}
names = list(commands)
for round_number in range(rounds):
    order = names if round_number % 2 == 0 else names[::-1]
    for name in order:
        milliseconds, minor_faults, _ = run(commands[name])
        cpu[name].append(milliseconds)
        faults[name].append(minor_faults)

print(f"{rounds} rounds, each one run of both, interleaved")
print(f"{'':16} {'CPU ms (median)':>16} {'min':>7} {'max':>7} {'page faults':>12}")
for name in names:
    print(f"{name:16} {statistics.median(cpu[name]):16.1f} {min(cpu[name]):7.1f} {max(cpu[name]):7.1f}"
          f" {statistics.median(faults[name]):12.0f}")
ratio = statistics.median(cpu["kelvora --dump"]) / statistics.median(cpu["psutil"])
print(f"kelvora --dump / psutil: {ratio:.2f} (goal: at most 0.33, and at most 15 ms)")
relocations, libraries = loader_figures()
print(f"kelvora --dump: {relocations} symbol relocations, {libraries} objects the loader initialised")
