"""The figures of a full sample gathered by psutil on this machine: per-CPU
usage, memory and swap, per-interface counters, the disk of "/", temperatures,
fans and battery. Prints the median time of one gathering in microseconds, the
median of 5 rounds of 1,000, or nothing when psutil is not installed."""
import statistics
import sys
import time

try:
    import psutil
except ImportError:
    sys.exit(0)


def full_set():
    psutil.cpu_percent(percpu=True)
    psutil.virtual_memory()
    psutil.swap_memory()
    psutil.net_io_counters(pernic=True)
    psutil.disk_usage("/")
    psutil.sensors_temperatures()
    psutil.sensors_fans()
    psutil.sensors_battery()


full_set()
rounds = []
for _ in range(5):
    start = time.perf_counter()
    for _ in range(1000):
        full_set()
    rounds.append((time.perf_counter() - start) / 1000 * 1e6)
print(f"{statistics.median(rounds):.1f}")
