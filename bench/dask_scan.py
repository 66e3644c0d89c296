"""Times the Dask scan against `quelvane cutoff --jobs 2`, and the Python
call against the tool's, over one folder of files (see dask_scan.sh).

    python3 bench/dask_scan.py TOOL FOLDER ROUNDS
"""

import os
import statistics
import subprocess
import sys
import time

import quelvane
import quelvane.distributed as qd
from distributed import Client, LocalCluster


CPU = {}


def timed(run, name=None):
    """Wall seconds of run(); its CPU seconds (this process's and its
    children's) are added up under `name`."""
    before = os.times()
    started = time.perf_counter()
    run()
    wall = time.perf_counter() - started
    after = os.times()
    if name:
        cpu = sum(after[:4]) - sum(before[:4])
        CPU.setdefault(name, []).append(cpu)
    return wall


def main():
    tool, folder, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
    files = sorted(os.path.join(folder, name) for name in os.listdir(folder))

    def tool_jobs(jobs):
        return lambda: subprocess.run([tool, "cutoff", "--quiet", "--json", "--jobs", str(jobs), folder],
                                      stdout=subprocess.DEVNULL, check=True)

    cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                           silence_logs=40)
    client = Client(cluster)
    client.run(lambda: __import__("quelvane"))  # the workers import the module once, before timing
    scan = lambda: qd.scan_records(files, client=client, batch=2)  # noqa: E731
    python_one = lambda: [quelvane._quelvane.analyse_record(f) for f in files]  # noqa: E731

    times = {"tool --jobs 2": [], "dask, 2 workers": [], "tool --jobs 1": [], "python, 1 thread": []}
    scan()
    for _ in range(rounds):  # interleaved, so that the machine's load weighs on all alike
        times["tool --jobs 2"].append(timed(tool_jobs(2)))
        times["dask, 2 workers"].append(timed(scan))
        times["tool --jobs 1"].append(timed(tool_jobs(1), "tool --jobs 1"))
        times["python, 1 thread"].append(timed(python_one, "python, 1 thread"))
    client.close()
    cluster.close()

    median = {name: statistics.median(values) for name, values in times.items()}
    for name, value in median.items():
        print(f"{name:18s} median {value:.3f} s  ({len(files) / value:.1f} files/s)  "
              f"runs {', '.join(f'{v:.2f}' for v in times[name])}")
    print(f"dask / tool --jobs 2 throughput: {median['tool --jobs 2'] / median['dask, 2 workers']:.2f}")
    for name, values in CPU.items():
        print(f"{name:18s} CPU per file: median {statistics.median(values) / len(files) * 1000:.1f} ms")
    per_file = (median["python, 1 thread"] - median["tool --jobs 1"]) / len(files)
    print(f"python call vs tool, per file: {median['python, 1 thread'] / len(files) * 1000:.1f} ms vs "
          f"{median['tool --jobs 1'] / len(files) * 1000:.1f} ms ({per_file * 1000:+.1f} ms per file)")
    # The call's own cost, without decoding: a file that is refused at once.
    missing = os.path.join(folder, "missing.mp3")
    calls = 2000
    started = time.perf_counter()
    for _ in range(calls):
        quelvane._quelvane.analyse_record(missing)
    print(f"python call on a missing file (path, GIL release, record to dict): "
          f"{(time.perf_counter() - started) / calls * 1e6:.0f} us")
    print(f"load average {os.getloadavg()[0]:.1f}, {os.cpu_count()} cores")


if __name__ == "__main__":
    main()
