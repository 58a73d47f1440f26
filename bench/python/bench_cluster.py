"""Cluster benchmark: a 200-run full-market monthly sweep through a Dask
LocalCluster of (cores / 2) worker processes with two threads each, against
the command line's sweep on every core; prints both wall times and the
overhead of the cluster path as their ratio. The full market (5000 stocks,
2005-2024) is generated into BUILD/bench-cache once, as bench_store does.

    PYTHONPATH=build-bench/python /usr/bin/python3 bench/python/bench_cluster.py --build build-bench
"""

import argparse
import json
import os
import pathlib
import statistics
import subprocess
import tempfile
import time

from dask.distributed import Client

import veltrum
from veltrum.cluster import local_cluster

ROOT = pathlib.Path(__file__).resolve().parents[2]
FULL_MARKET = {"stocks": 5000, "start": 20050104, "end": 20241231}


def full_grid():
    """The documented full-market grid (100 monthly runs) with a second total-asset
    threshold: 200 runs."""
    grid = json.loads((ROOT / "examples" / "sweep-full-market.json").read_text(encoding="utf-8"))
    grid["axes"]["totalDeviationPct"] = [10, 20]
    return grid


def timed(action):
    started = time.perf_counter()
    value = action()
    return time.perf_counter() - started, value


def cli_sweep(build, store, grid_file, out, cores):
    """The command line's sweep into the fresh folder out (a folder with a
    journal would only resume)."""
    command = [str(build / "veltrum-terminal"), "--home", str(out / "home"), "--market", str(store),
               "--plugin", str(build / "plugin" / "veltrum.so"), "--headless", "sweep",
               "--grid", str(grid_file), "--out", str(out / "results"), "--jobs", str(cores)]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return veltrum.read_results(out / "results" / "results.csv")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=pathlib.Path, default=ROOT / "build-bench")
    parser.add_argument("--cores", type=int, default=os.cpu_count())
    parser.add_argument("--repeat", type=int, default=3,
                        help="rounds of both sweeps, taken in turn; medians are reported")
    args = parser.parse_args()
    build = args.build.resolve()
    cores = args.cores
    workers = max(1, cores // 2)

    store = build / "bench-cache" / "full-5000-2005-2024.db"
    if not store.exists():
        print(f"generating the full market into {store}")
        veltrum.Market.generate(store, **FULL_MARKET)
    market = veltrum.Market.open(store)
    grid = full_grid()
    points, runs = veltrum.grid_size(grid, market)
    print(f"grid: {points} points, {runs} runs; {cores} cores; load average "
          f"{os.getloadavg()[0]:.1f} before")

    with tempfile.TemporaryDirectory(prefix="bench-cluster-") as work:
        work = pathlib.Path(work)
        grid_file = work / "grid.json"
        grid_file.write_text(json.dumps(grid, ensure_ascii=False), encoding="utf-8")
        with local_cluster(workers=workers, threads=2) as cluster, Client(cluster) as client:
            first, table = timed(lambda: veltrum.sweep(grid, market, client=client))
            cli_times, cluster_times = [], []
            for round in range(args.repeat):
                out = work / f"cli-{round}"
                seconds, cli_table = timed(lambda: cli_sweep(build, store, grid_file, out, cores))
                cli_times.append(seconds)
                seconds, again = timed(lambda: veltrum.sweep(grid, market, client=client))
                cluster_times.append(seconds)
                assert again.equals(cli_table) and table.equals(cli_table), "the tables differ"
        cli_seconds = statistics.median(cli_times)
        warm = statistics.median(cluster_times)
        print(f"command line, {cores} threads:         {cli_seconds:7.2f} s  "
              f"{runs / cli_seconds:6.1f} runs/s (median of {args.repeat})")
        print(f"LocalCluster {workers} x 2 threads:        {warm:7.2f} s  "
              f"{runs / warm:6.1f} runs/s (median of {args.repeat}, stores open)")
        print(f"LocalCluster, first sweep:           {first:7.2f} s  "
              f"(each worker process opens the store)")
        print(f"overhead of the cluster path (cluster / command line): {warm / cli_seconds:.2f}, "
              f"first sweep {first / cli_seconds:.2f}")
        print(f"runs per second per core: command line {runs / cli_seconds / cores:.2f}, "
              f"cluster {runs / warm / (workers * 2):.2f}; load average "
              f"{os.getloadavg()[0]:.1f} after")


if __name__ == "__main__":
    main()
