"""Sweeps on a Dask cluster. The client sends each worker the market's
store path, the grid's text and a shard number; the worker opens the store
once per process, runs the shard (the command line's ``--shard I/N``) and
sends back the shard's results.json text. A worker lost mid-sweep costs its
shards, which Dask runs again elsewhere."""

import os
import tempfile
import threading

from veltrum import _veltrum
from veltrum.market import Market

# The markets this worker process has opened, by store path, with the
# file's size and time of change when it was opened; kept for the process's
# life, so each store is read once however many shards come.
_markets = {}
_markets_lock = threading.Lock()


def worker_market(path):
    """The market of the store file, opened on first use in this process
    and again only when the file has changed."""
    stat = os.stat(path)
    version = (stat.st_size, stat.st_mtime_ns)
    with _markets_lock:
        known = _markets.get(path)
        if known is None or known[0] != version:
            known = _markets[path] = (version, Market.open(path))
        return known[1]


def run_shard(path, text, shard_index, shard_count, sort, jobs):
    """On a worker: shard shard_index of shard_count of the grid text over
    the store at path; the shard's results.json text."""
    market = worker_market(path)
    with tempfile.TemporaryDirectory(prefix="veltrum-shard-") as journal:
        return _veltrum.run_shard(market._native, text, shard_index, shard_count, jobs, journal,
                                  sort, False)


def local_cluster(workers=2, threads=1, **options):
    """A Dask LocalCluster of worker processes on this machine that listens
    on 127.0.0.1 only: the scheduler, the workers and their HTTP servers
    (Dask binds the workers' to every interface unless told otherwise)."""
    from distributed import LocalCluster
    loopback = {"host": "127.0.0.1", "protocol": "tcp", "dashboard_address": "127.0.0.1:0",
                "worker_dashboard_address": "127.0.0.1:0", "processes": True}
    return LocalCluster(n_workers=workers, threads_per_worker=threads, **{**loopback, **options})


def run_shards(client, market, text, sort, shards, jobs, points, timeout=None):
    """The results.json texts of every shard of the grid, run on the
    client's cluster; a TimeoutError after timeout seconds."""
    from distributed import wait

    if market.path is None:
        raise ValueError("the cluster's workers open the market from its store file: "
                         "save it first (market.save(path))")
    if shards is None:
        threads = sum(client.nthreads().values()) or 1
        shards = threads * 4
    shards = max(1, min(int(shards), points or 1))
    futures = [client.submit(run_shard, market.path, text, i, shards, sort, jobs, pure=False)
               for i in range(shards)]
    try:
        wait(futures, timeout=timeout)
        return client.gather(futures)
    finally:
        client.cancel(futures)

