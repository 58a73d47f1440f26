"""Sweeps on a Dask cluster. The client sends each worker the market's
store path, the grid's text and a shard number; the worker opens the store
once per process, runs the shard (the command line's ``--shard I/N``) and
sends back the shard's results.json text. A worker lost mid-sweep costs its
shards, which Dask runs again elsewhere."""

import os
import tempfile
import threading
import time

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


def run_walk_window(path, text, plan, pick, window, jobs):
    """On a worker: window `window` of the grid's walk-forward over the store
    at path (its in-sample sweep and its test run); the window's outcome
    text and test-run bytes, for the client to chain."""
    market = worker_market(path)
    with tempfile.TemporaryDirectory(prefix="veltrum-walk-") as folder:
        return _veltrum.walk_window(market._native, text, plan, pick, window, jobs, folder)


def local_cluster(workers=2, threads=1, **options):
    """A Dask LocalCluster of worker processes on this machine that listens
    on 127.0.0.1 only: the scheduler, the workers and their HTTP servers
    (Dask binds the workers' to every interface unless told otherwise)."""
    from distributed import LocalCluster
    loopback = {"host": "127.0.0.1", "protocol": "tcp", "dashboard_address": "127.0.0.1:0",
                "worker_dashboard_address": "127.0.0.1:0", "processes": True}
    return LocalCluster(n_workers=workers, threads_per_worker=threads, **{**loopback, **options})


def _package_on_workers(client):
    """Each worker's complaint when it cannot load the package, by address.
    importlib.util.find_spec is the probe: a worker unpickles it without the
    package, and it fails there as importing the package would."""
    import importlib.util
    answers = client.run(importlib.util.find_spec, "veltrum._veltrum", on_error="return")
    return {address: answer for address, answer in answers.items()
            if isinstance(answer, BaseException) or answer is None}


def _shard_runs(text):
    """The runs a shard's results.json text holds."""
    import json
    return len(json.loads(text).get("rows", []))


def _check_workers(client, market):
    from veltrum.errors import RunError

    if market.path is None:
        raise ValueError("the cluster's workers open the market from its store file: "
                         "save it first (market.save(path))")
    missing = _package_on_workers(client)
    if missing:
        lines = [f"{address}: {answer or 'no module veltrum._veltrum'}"
                 for address, answer in sorted(missing.items(), key=lambda item: item[0])]
        raise RunError("the package veltrum cannot be loaded on "
                       f"{len(missing)} worker(s) (set PYTHONPATH on them to the build's "
                       "python folder, the same interpreter and pandas):\n  " + "\n  ".join(lines))


def _gather(client, futures, timeout, what, unit, progress=None):
    """The futures' results in their order; a TimeoutError after timeout
    seconds saying how many of the tasks (unit: what they are) finished.
    progress(result) is called as each one ends."""
    from distributed import wait

    results = [None] * len(futures)
    finished = [False] * len(futures)
    order = {future.key: i for i, future in enumerate(futures)}
    deadline = None if timeout is None else time.monotonic() + timeout
    pending = set(futures)
    try:
        while pending:
            remaining = None if deadline is None else max(0.0, deadline - time.monotonic())
            try:
                done, pending = wait(pending, timeout=remaining, return_when="FIRST_COMPLETED")
            except TimeoutError:
                raise TimeoutError(f"the {what} on the cluster did not end within {timeout} s: "
                                   f"{sum(finished)} of {len(futures)} {unit} finished") from None
            for future in done:
                i = order[future.key]
                results[i] = future.result()
                finished[i] = True
                if progress is not None:
                    progress(results[i])
        return results
    finally:
        client.cancel(futures)


def run_walk_windows(client, market, text, plan, pick, windows, jobs, timeout=None):
    """Every window of the walk-forward as a task of its own on the client's
    cluster; their (outcome text, test-run bytes) in window order."""
    _check_workers(client, market)
    futures = [client.submit(run_walk_window, market.path, text, plan, pick, k, jobs, pure=False)
               for k in range(windows)]
    return _gather(client, futures, timeout, "walk-forward", "windows")


def run_shards(client, market, text, sort, shards, jobs, points, timeout=None, progress=None):
    """The results.json texts of every shard of the grid, run on the
    client's cluster; a TimeoutError after timeout seconds. progress(rows)
    is called as each shard ends, with the rows of the shards ended."""
    _check_workers(client, market)
    if shards is None:
        threads = sum(client.nthreads().values()) or 1
        shards = threads * 4
    shards = max(1, min(int(shards), points or 1))
    futures = [client.submit(run_shard, market.path, text, i, shards, sort, jobs, pure=False)
               for i in range(shards)]
    rows = 0

    def shard_ended(shard_text):
        nonlocal rows
        if progress is not None:
            rows += _shard_runs(shard_text)
            progress(rows)

    return _gather(client, futures, timeout, "sweep", "shards", shard_ended)
