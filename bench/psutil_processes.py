"""One processes read by psutil on this machine, with the figures the process
table takes: pid, name, start time, owner, CPU times and resident memory of
every process, then the five largest by resident memory with their
proportional set. Prints the median time of one read in microseconds over
rounds of the given count (default 20), or nothing without psutil."""
import heapq
import statistics
import sys
import time

try:
    import psutil
except ImportError:
    sys.exit(0)

FIELDS = ["pid", "name", "create_time", "uids", "cpu_times", "memory_info"]


def read():
    processes = list(psutil.process_iter(FIELDS))
    busiest = heapq.nlargest(5, processes, key=lambda p: sum((p.info["cpu_times"] or (0, 0))[:2]))
    largest = heapq.nlargest(5, processes, key=lambda p: p.info["memory_info"].rss if p.info["memory_info"] else 0)
    for p in largest:
        try:
            p.memory_full_info()
        except psutil.Error:
            pass
    return busiest, largest


count = int(sys.argv[1]) if len(sys.argv) > 1 else 20
read()
rounds = []
for _ in range(5):
    start = time.perf_counter()
    for _ in range(count):
        read()
    rounds.append((time.perf_counter() - start) / count * 1e6)
print(f"{statistics.median(rounds):.1f}")
