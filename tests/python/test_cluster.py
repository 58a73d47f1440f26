"""Sweeps on a real Dask cluster: a LocalCluster of two worker processes
talking TCP on 127.0.0.1 gives the local table, and a worker process
killed during a sweep costs only its shards."""

import os
import signal
import subprocess
import sys
import threading
import time

import pandas as pd
import pytest

distributed = pytest.importorskip("distributed")

import veltrum  # noqa: E402
from veltrum.cluster import local_cluster  # noqa: E402
from conftest import EXAMPLES, example_grid, example_settings  # noqa: E402
from first_difference import assert_same_lines

# Every wait on the cluster is bounded: a hang fails the test instead of CI.
CLUSTER_TIMEOUT = 240


@pytest.fixture(scope="module")
def client():
    cluster = local_cluster(workers=2, threads=1, timeout=60)
    client = distributed.Client(cluster, timeout=60)
    try:
        yield client
    finally:
        client.close(timeout=30)
        cluster.close(timeout=30)


def listening_addresses(pid):
    """The local addresses the process listens on (TCP)."""
    import psutil  # Dask's own dependency
    return [f"{c.laddr.ip}:{c.laddr.port}" for c in psutil.Process(pid).connections(kind="tcp")
            if c.status == psutil.CONN_LISTEN]


def test_the_cluster_listens_on_loopback_only(client):
    assert client.scheduler.address.startswith("tcp://127.0.0.1:")
    pids = list(client.run(os.getpid).values()) + [os.getpid()]
    addresses = [address for pid in pids for address in listening_addresses(pid)]
    assert addresses, "no listening socket found"
    assert all(address.startswith("127.0.0.1:") for address in addresses), addresses


def test_cluster_table_equals_the_local_ones(client, sample_market, sample_store, cli_sweep,
                                             tmp_path):
    assert len(client.nthreads()) == 2
    grid = example_grid()
    on_cluster = veltrum.sweep(grid, sample_market, client=client, timeout=CLUSTER_TIMEOUT,
                               out=tmp_path / "cluster")
    pd.testing.assert_frame_equal(on_cluster, veltrum.sweep(grid, sample_market, jobs=1))
    pd.testing.assert_frame_equal(on_cluster, veltrum.sweep(grid, sample_market, jobs=4))
    cli = cli_sweep(grid, sample_store)
    assert_same_lines((cli / "results.csv").read_bytes(), (tmp_path / "cluster" / "results.csv").read_bytes())
    pd.testing.assert_frame_equal(on_cluster, veltrum.read_results(cli / "results.csv"))
    # As many shards as points, and a single one, give the same table.
    for shards in (12, 1):
        pd.testing.assert_frame_equal(
            veltrum.sweep(grid, sample_market, client=client, shards=shards,
                          timeout=CLUSTER_TIMEOUT), on_cluster)


def test_the_dask_sweep_script_writes_the_command_lines_results(
        client, sample_store, cli_sweep, tmp_path):
    grid_file = tmp_path / "grid.json"
    cli = cli_sweep(example_grid(), sample_store)
    done = subprocess.run([sys.executable, str(EXAMPLES / "dask_sweep.py"),
                           client.scheduler.address, str(grid_file), str(sample_store),
                           str(tmp_path / "script")],
                          capture_output=True, text=True, timeout=CLUSTER_TIMEOUT)
    assert done.returncode == 0, done.stderr
    assert "run_id" in done.stdout
    assert_same_lines((cli / "results.csv").read_bytes(), (tmp_path / "script" / "results.csv").read_bytes())


def test_workers_open_each_store_once_per_process(client, sample_market):
    veltrum.sweep(example_grid(), sample_market, client=client, timeout=CLUSTER_TIMEOUT)
    veltrum.sweep(example_grid(), sample_market, client=client, timeout=CLUSTER_TIMEOUT)

    def opened():
        from veltrum import cluster
        return sorted(cluster._markets)

    for stores in client.run(opened).values():
        assert stores in ([], [sample_market.path])


@pytest.fixture(scope="module")
def longer_store(tmp_path_factory):
    """A market whose shards last long enough to kill a worker during one."""
    path = tmp_path_factory.mktemp("longer") / "longer.db"
    veltrum.Market.generate(path, stocks=400, start=20150105, end=20201231, seed=3)
    return path


def busy_worker(client):
    """The address of a worker running or holding a shard, or None."""
    for address, keys in client.processing().items():
        if any("run_shard" in str(key) for key in keys):
            return address
    return None


def test_a_worker_killed_during_a_sweep_costs_only_its_shards(client, longer_store):
    market = veltrum.Market.open(longer_store)
    grid = dict(example_settings(beginDate=20150302),
                axes={"switchPeriod": ["周", "月"], "fixedEquityPct": [40, 50, 60, 70],
                      "stockDeviationPct": [3, 4, 5, 6]})
    expected = veltrum.sweep(grid, market, jobs=4)
    assert (expected["status"] == "ok").all()

    outcome = {}

    def run():
        try:
            outcome["table"] = veltrum.sweep(grid, market, client=client, shards=16,
                                             timeout=CLUSTER_TIMEOUT)
        except BaseException as error:  # handed to the test thread
            outcome["error"] = error

    pids = client.run(os.getpid)
    sweeping = threading.Thread(target=run)
    sweeping.start()
    deadline = time.monotonic() + CLUSTER_TIMEOUT
    victim = None
    while victim is None and sweeping.is_alive() and time.monotonic() < deadline:
        victim = busy_worker(client)
        time.sleep(0.01)
    assert victim is not None, "no worker was seen running a shard"
    os.kill(pids[victim], signal.SIGKILL)
    killed_during_sweep = sweeping.is_alive()

    sweeping.join(CLUSTER_TIMEOUT)
    assert not sweeping.is_alive(), "the sweep did not end"
    assert killed_during_sweep
    assert "error" not in outcome, outcome.get("error")
    pd.testing.assert_frame_equal(outcome["table"], expected)

    # The nanny brings the worker back for later sweeps.
    client.wait_for_workers(2, timeout=CLUSTER_TIMEOUT)
    assert pids[victim] not in client.run(os.getpid).values()


def test_a_pickled_market_runs_on_a_worker(client, sample_market):
    import pickle
    assert pickle.loads(pickle.dumps(sample_market)).path == sample_market.path
    settings = example_settings()
    future = client.submit(veltrum.backtest, settings, sample_market, pure=False)
    remote = future.result(timeout=CLUSTER_TIMEOUT)
    local = veltrum.backtest(settings, sample_market)
    assert remote.index_records().tobytes() == local.index_records().tobytes()
    pd.testing.assert_frame_equal(remote.positions, local.positions)
    assert remote.to_html() == local.to_html()

    def opened():
        from veltrum import cluster
        return sorted(cluster._markets)

    # The worker opened the store for it once and keeps it.
    assert any(sample_market.path in stores for stores in client.run(opened).values())


def test_a_market_only_in_memory_does_not_pickle():
    import pickle
    with pytest.raises(TypeError, match="save it to a store file first"):
        pickle.dumps(veltrum.Market.generate(stocks=5, start=20190102, end=20190301))


def test_progress_moves_per_finished_shard(client, sample_market):
    seen = []
    table = veltrum.sweep(example_grid(), sample_market, client=client, shards=4,
                          timeout=CLUSTER_TIMEOUT, progress=lambda done, total: seen.append(
                              (done, total)))
    assert len(seen) == 4
    assert [total for _, total in seen] == [len(table)] * 4
    assert [done for done, _ in seen] == sorted(done for done, _ in seen)
    assert seen[-1][0] == len(table)


def test_a_worker_without_the_package_is_named(sample_market, tmp_path):
    cluster = local_cluster(workers=0, timeout=60)
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    worker = subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_worker",
                               cluster.scheduler_address, "--nthreads", "1", "--no-nanny",
                               "--host", "127.0.0.1", "--dashboard-address", "127.0.0.1:0"],
                              cwd=tmp_path, env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        with distributed.Client(cluster, timeout=60) as bare:
            bare.wait_for_workers(1, timeout=CLUSTER_TIMEOUT)
            (address,) = bare.scheduler_info()["workers"]
            with pytest.raises(veltrum.RunError) as refused:
                veltrum.sweep(example_grid(), sample_market, client=bare,
                              timeout=CLUSTER_TIMEOUT)
            assert address in str(refused.value)
            assert "No module named 'veltrum'" in str(refused.value)
    finally:
        worker.kill()
        worker.wait(timeout=60)
        cluster.close(timeout=30)


def test_a_timeout_says_what_it_waited_for(client, longer_store):
    market = veltrum.Market.open(longer_store)
    grid = dict(example_settings(beginDate=20150302, switchPeriod="日"),
                axes={"fixedEquityPct": [40, 50, 60, 70], "stockDeviationPct": [3, 4, 5, 6]})
    with pytest.raises(TimeoutError, match=r"did not end within 0.01 s: \d+ of \d+ shards"):
        veltrum.sweep(grid, market, client=client, timeout=0.01)


def test_cluster_walk_forward_equals_the_local_one(client, sample_market, tmp_path):
    grid = example_grid()
    grid["axes"].pop("fixedEquityPct", None)  # valid points only
    windows = {"train": "6m", "test": "3m", "pick": "sharpe"}
    local = veltrum.walk_forward(grid, sample_market, jobs=2, out=tmp_path / "local", **windows)
    on_cluster = veltrum.walk_forward(grid, sample_market, client=client,
                                      timeout=CLUSTER_TIMEOUT, **windows)
    assert len(on_cluster.windows) >= 3, "one task per window, more than one"
    pd.testing.assert_frame_equal(on_cluster.windows, local.windows)
    pd.testing.assert_frame_equal(on_cluster.index, local.index)
    assert on_cluster.out_of_sample == local.out_of_sample
    assert on_cluster.in_sample_mean == local.in_sample_mean
    # Anchored windows too.
    anchored = veltrum.walk_forward(grid, sample_market, anchored=True, client=client,
                                    timeout=CLUSTER_TIMEOUT, **windows)
    pd.testing.assert_frame_equal(
        anchored.windows, veltrum.walk_forward(grid, sample_market, anchored=True, **windows).windows)


@pytest.mark.parametrize("kwargs, error, message", [
    ({"train": "30y", "test": "1y"}, veltrum.SettingsError, "no room for one window"),
    ({"train": "6m", "test": "3m", "out": "folder"}, ValueError, "workers' own temporary folders"),
])
def test_cluster_walk_forward_refusals(client, sample_market, kwargs, error, message):
    with pytest.raises(error, match=message):
        veltrum.walk_forward(example_grid(), sample_market, client=client,
                             timeout=CLUSTER_TIMEOUT, **kwargs)
