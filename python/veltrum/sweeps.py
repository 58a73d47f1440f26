"""veltrum.sweep: a grid of back-tests on this machine's cores or on a Dask
cluster, its results table as a DataFrame."""

import io
import json
import numbers
import os
import pathlib
import tempfile

import pandas as pd

from veltrum import _veltrum
from veltrum.errors import SettingsError
from veltrum.progress import progress_callback
from veltrum.setting_values import field_of, settings_text


def grid_text(grid):
    """The JSON text of a grid given as a dict (its values read as the
    settings' are) or as the path of a grid file."""
    if isinstance(grid, dict):
        return settings_text(grid, grid=True)
    if isinstance(grid, (str, os.PathLike)):
        return pathlib.Path(grid).read_text(encoding="utf-8")
    raise TypeError(f"grid must be a dict or the path of a grid file, not {type(grid).__name__}")


def _refused(refused):
    message = str(refused)
    return SettingsError(message, field_of(message))


def read_results(path):
    """A results.csv as the DataFrame ``sweep`` returns: run ids, statuses
    and messages as text, the figures as numbers (NaN where a row has none)."""
    return _table(pathlib.Path(path).read_text(encoding="utf-8"))


def _table(csv_text):
    text = csv_text.lstrip("\ufeff")
    header = text.split("\n", 1)[0].split(",")
    figures = [name for name in header if name in _veltrum.figure_names]
    return pd.read_csv(io.StringIO(text), dtype={"run_id": str, "status": str, "message": str},
                       keep_default_na=False, na_values={name: [""] for name in figures})


def grid_size(grid, market):
    """(points, runs) of the grid on the market: every point, and the
    distinct valid ones that run."""
    try:
        return _veltrum.grid_size(market._native, grid_text(grid))
    except _veltrum.GridError as refused:
        raise _refused(refused) from None


def _merged(shard_texts, sort, out=None):
    """The results.csv text of the shards' results.json texts, merged as
    ``sweep merge`` merges shard folders; into out when given."""
    with tempfile.TemporaryDirectory(prefix="veltrum-merge-") as work:
        folders = []
        for i, text in enumerate(shard_texts):
            folder = pathlib.Path(work) / f"shard-{i}"
            folder.mkdir()
            (folder / "results.json").write_text(text, encoding="utf-8")
            folders.append(str(folder))
        return _veltrum.merge_shards(folders, os.fspath(out or pathlib.Path(work) / "all"), sort)


def sweep(grid, market, jobs=None, client=None, *, sort=None, out=None, shards=None,
          progress=False, timeout=None):
    """Runs every point of the grid (a dict or the path of a grid file in the
    ``sweep`` command's form) and returns the results table, the content of
    the command line's results.csv.

    ``out`` names a folder for results.csv and results.json, as the command
    line's ``--out``. Without a client the runs go on this machine's cores
    (``jobs`` threads, all cores by default), and the folder keeps the
    journal as well, so that the same call goes on where an interrupted one
    stopped. With a ``dask.distributed.Client`` the grid goes to the
    cluster's workers in ``shards`` shards (default: four per worker
    thread), each worker opening the market's store file (``market.path``,
    readable at the same path on every worker) once; ``jobs`` is then the
    threads each shard uses (default 1), and ``timeout`` (seconds) bounds the
    wait for the cluster.

    ``sort`` names the figure the rows are sorted by, best first (default
    sharpe). ``progress``: True shows a tqdm bar when tqdm is installed, else
    a line on sys.stderr (both show in a notebook); a callable is called as
    progress(done, runs); "stderr" prints the command line's progress line
    on the process's stderr. With a client it moves per finished shard.
    Raises SettingsError (its field set) when the grid itself is refused; a
    point the settings rules refuse is a row with their message.
    Ctrl-C stops a sweep on this machine; with ``out`` its finished runs are
    kept."""
    text = grid_text(grid)
    sort = sort or _veltrum.default_sort
    if sort not in _veltrum.figure_names:
        raise ValueError(f"unknown sort figure {sort!r}: one of {', '.join(_veltrum.figure_names)}")
    try:
        points, runs = _veltrum.grid_size(market._native, text)
    except _veltrum.GridError as refused:
        raise _refused(refused) from None
    if client is not None:
        from veltrum import cluster
        # Per finished shard, in the points (rows) its table holds.
        with progress_callback(progress, points, "sweep") as report:
            shard_texts = cluster.run_shards(
                client, market, text, sort, shards, jobs or 1, points, timeout,
                None if report is None else lambda done: report(done, points))
        if out is not None:
            os.makedirs(out, exist_ok=True)
        return _table(_merged(shard_texts, sort, out))
    if out is not None:
        # The folder ends as the command line's --out folder: journal and results.
        os.makedirs(out, exist_ok=True)
        shard = _run_local(market, text, jobs, os.fspath(out), sort, progress, runs)
        return _table(_merged([shard], sort, out))
    with tempfile.TemporaryDirectory(prefix="veltrum-sweep-") as folder:
        return _table(_merged([_run_local(market, text, jobs, folder, sort, progress, runs)],
                              sort))


def _run_local(market, text, jobs, folder, sort, progress, runs):
    if jobs is not None and (isinstance(jobs, bool) or not isinstance(jobs, numbers.Integral) or
                             jobs < 0):
        raise TypeError(f"jobs must be a count of threads (an integer from 1), not {jobs!r}")
    jobs = None if jobs is None else int(jobs)
    if progress == "stderr":
        # The command line's own progress line on the process's stderr.
        return _veltrum.run_shard(market._native, text, 0, 1, jobs or 0, folder, sort, True)
    with progress_callback(progress, runs, "sweep") as report:
        return _veltrum.run_shard(market._native, text, 0, 1, jobs or 0, folder, sort, report)


class WalkForwardResult:
    """A walk-forward's windows and its chained out-of-sample index."""

    def __init__(self, text, index_bytes):
        from veltrum.backtests import INDEX_RECORD
        import numpy as np
        data = json.loads(text)
        self.pick = data["pick"]
        rows = []
        for w in data["windows"]:
            row = {"train_begin": _date(w["trainBegin"]), "test_begin": _date(w["testBegin"]),
                   "test_end": _date(w["testEnd"]), "candidates": w["candidates"],
                   "chosen_run_id": w["chosenRunId"], "test_days": w["testDays"]}
            row.update({f"chosen_{k}": v for k, v in w["chosen"].items()})
            row.update({f"in_sample_{k}": v for k, v in w["inSample"].items()})
            row.update({f"out_of_sample_{k}": v for k, v in w["outOfSample"].items()})
            rows.append(row)
        #: One row per window: its stretches, the chosen combination and
        #: both sides' figures.
        self.windows = pd.DataFrame(rows)
        #: The figures of the chained index, and the in-sample ones averaged.
        self.out_of_sample = data["outOfSample"]
        self.in_sample_mean = data["inSampleMean"]
        records = np.frombuffer(index_bytes, dtype=INDEX_RECORD)
        #: The chained out-of-sample index, from 1000.
        self.index = pd.DataFrame({
            "date": pd.to_datetime(records["date"].astype(str), format="%Y%m%d"),
            "value": records["close"].astype(np.float64)})

    def __repr__(self):
        return f"<veltrum.WalkForwardResult {len(self.windows)} windows by {self.pick}>"


def _date(yyyymmdd):
    return pd.Timestamp(str(yyyymmdd))


def walk_forward(grid, market, *, train, test, step=None, anchored=False, pick="sharpe", jobs=None,
                 out=None, client=None, timeout=None):
    """For each window, the grid's best combination in sample by `pick`, run on
    the stretch after it; the out-of-sample stretches chained into one index.
    train, test, step: lengths such as "3y" or "18m" (step defaults to test).
    out: a folder for the windows' sweeps (resumed when there).
    With a ``dask.distributed.Client`` each window (its in-sample sweep on
    `jobs` threads, default 1, and its test run) is a task on the cluster,
    whose workers open the market from its store file; the result is the
    local one. timeout: seconds to wait for the cluster."""
    plan = f"train={train},test={test}" + (f",step={step}" if step else "") + (",anchored" if anchored else "")
    text = grid_text(grid)
    try:
        if client is not None:
            if out is not None:
                raise ValueError("out is a folder on this machine; with a client the windows' "
                                 "sweeps run in the workers' own temporary folders")
            from veltrum import cluster
            windows = _veltrum.walk_window_count(market._native, text, plan, pick)
            parts = cluster.run_walk_windows(client, market, text, plan, pick, windows, jobs or 1,
                                             timeout)
            return WalkForwardResult(*_veltrum.walk_chain(market._native, parts, pick))
        if out is not None:
            os.makedirs(out, exist_ok=True)
            return WalkForwardResult(*_veltrum.walk_forward(market._native, text, plan, pick, jobs or 0,
                                                            os.fspath(out)))
        with tempfile.TemporaryDirectory(prefix="veltrum-walk-") as folder:
            return WalkForwardResult(*_veltrum.walk_forward(market._native, text, plan, pick, jobs or 0,
                                                            folder))
    except _veltrum.GridError as error:
        raise SettingsError(str(error)) from None
