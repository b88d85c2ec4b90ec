"""The figures of a full sample gathered by psutil on this machine: per-CPU
usage, memory and swap, per-interface counters, the disk of "/", temperatures,
fans and battery. Prints the median time of one gathering in microseconds, the
median of 5 rounds of 1,000, or nothing when psutil is not installed.

With --dump it does what `kelvora --dump` does instead: gathers the set, waits
a second (the first gathering only primes the CPU figures), gathers it again and
prints it as JSON, for comparing whole runs (bench/dump_start_bench.py)."""
import json
import statistics
import sys
import time

try:
    import psutil
except ImportError:
    sys.exit(0)


def full_set():
    return {
        "cpu": psutil.cpu_percent(percpu=True),
        "memory": psutil.virtual_memory(),
        "swap": psutil.swap_memory(),
        "network": psutil.net_io_counters(pernic=True),
        "disk": psutil.disk_usage("/"),
        "temperatures": psutil.sensors_temperatures(),
        "fans": psutil.sensors_fans(),
        "battery": psutil.sensors_battery(),
    }


def as_json(value):
    """psutil's named tuples as objects, for printing."""
    if hasattr(value, "_asdict"):
        return {key: as_json(item) for key, item in value._asdict().items()}
    if isinstance(value, dict):
        return {key: as_json(item) for key, item in value.items()}
    if isinstance(value, list):
        return [as_json(item) for item in value]
    return value


if sys.argv[1:] == ["--dump"]:
    full_set()
    time.sleep(1)
    print(json.dumps(as_json(full_set()), indent=2, sort_keys=True))
    sys.exit(0)

full_set()
rounds = []
for _ in range(5):
    start = time.perf_counter()
    for _ in range(1000):
        full_set()
    rounds.append((time.perf_counter() - start) / 1000 * 1e6)
print(f"{statistics.median(rounds):.1f}")
