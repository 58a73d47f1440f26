"""Progress where a notebook shows it: a callable called with (done, runs), a
tqdm bar when tqdm is there, else a line on sys.stderr; a callable's error
stops the sweep. And the package's import on a machine where the extension
was not built or the interpreter has no pandas says what to run."""

import os
import subprocess
import sys
import types

import pandas as pd
import pytest

import veltrum
from conftest import SOURCE_DIR, build_dir, example_grid


def test_a_callable_sees_every_run(sample_market):
    seen = []
    table = veltrum.sweep(example_grid(), sample_market, jobs=2,
                          progress=lambda done, runs: seen.append((done, runs)))
    runs = (table["status"] == "ok").sum()
    assert seen and seen[-1] == (runs, runs)
    assert [done for done, _ in seen] == sorted(done for done, _ in seen)
    pd.testing.assert_frame_equal(table, veltrum.sweep(example_grid(), sample_market, jobs=2))


def test_a_resumed_sweep_counts_the_runs_done_before(sample_market, tmp_path):
    grid = example_grid()
    veltrum.sweep(grid, sample_market, out=tmp_path / "out")
    grid["axes"]["stockDeviationPct"].append(7)
    seen = []
    veltrum.sweep(grid, sample_market, out=tmp_path / "out",
                  progress=lambda done, runs: seen.append((done, runs)))
    assert seen[0][0] >= 8 and seen[-1] == (12, 12)


def test_an_error_in_the_callable_stops_the_sweep(sample_market):
    def broken(done, runs):
        raise RuntimeError("the bar broke")

    with pytest.raises(RuntimeError, match="the bar broke"):
        veltrum.sweep(example_grid(), sample_market, jobs=1, progress=broken)


class FakeTqdm:
    bars = []

    def __init__(self, total, desc, unit):
        self.total, self.n, self.closed = total, 0, False
        FakeTqdm.bars.append(self)

    def update(self, n):
        self.n += n

    def close(self):
        self.closed = True


def test_true_shows_a_tqdm_bar_when_tqdm_is_installed(sample_market, monkeypatch):
    auto = types.ModuleType("tqdm.auto")
    auto.tqdm = FakeTqdm
    monkeypatch.setitem(sys.modules, "tqdm", types.ModuleType("tqdm"))
    monkeypatch.setitem(sys.modules, "tqdm.auto", auto)
    FakeTqdm.bars.clear()
    veltrum.sweep(example_grid(), sample_market, jobs=1, progress=True)
    (bar,) = FakeTqdm.bars
    assert bar.closed and bar.n == bar.total == 8


def test_true_writes_a_line_to_sys_stderr_without_tqdm(sample_market, monkeypatch, capsys):
    monkeypatch.setitem(sys.modules, "tqdm", None)
    monkeypatch.setitem(sys.modules, "tqdm.auto", None)
    veltrum.sweep(example_grid(), sample_market, jobs=1, progress=True)
    err = capsys.readouterr().err
    assert err.endswith("sweep: 8/8 runs\n")


def package_copy(tmp_path, with_extension):
    """The pure Python package alone, or with the built extension."""
    folder = tmp_path / "python" / "veltrum"
    folder.mkdir(parents=True)
    built = build_dir() / "python" / "veltrum"
    for source in (SOURCE_DIR / "python" / "veltrum").glob("*.py"):
        (folder / source.name).write_bytes(source.read_bytes())
    if with_extension:
        for extension in built.glob("_veltrum*.so"):
            (folder / extension.name).symlink_to(extension)
    return folder.parent


@pytest.mark.parametrize("with_extension, hide, message", [
    pytest.param(False, "", "tools/build-python.sh", id="extension-not-built"),
    pytest.param(True, "pandas", "needs numpy and pandas", id="no-pandas"),
    pytest.param(True, "numpy", "needs numpy and pandas", id="no-numpy"),
])
def test_import_says_what_to_run(tmp_path, with_extension, hide, message):
    path = package_copy(tmp_path, with_extension)
    # An interpreter without the module: a None entry makes its import fail.
    code = (f"import sys; sys.modules[{hide!r}] = None; " if hide else "") + "import veltrum"
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          cwd=tmp_path, env=dict(os.environ, PYTHONPATH=str(path)), timeout=120)
    assert done.returncode != 0
    assert message in done.stderr
    assert "ImportError" in done.stderr and "AttributeError" not in done.stderr


def test_a_backtest_reports_its_days(sample_market):
    from conftest import example_settings
    seen = []
    result = veltrum.backtest(example_settings(), sample_market,
                              progress=lambda done, days: seen.append((done, days)))
    assert seen and seen[-1] == (result.days, result.days)
    assert [done for done, _ in seen] == sorted(done for done, _ in seen)
    plain = veltrum.backtest(example_settings(), sample_market)
    assert result.index_records().tobytes() == plain.index_records().tobytes()


def test_a_backtest_bar_without_tqdm(sample_market, monkeypatch, capsys):
    from conftest import example_settings
    monkeypatch.setitem(sys.modules, "tqdm", None)
    monkeypatch.setitem(sys.modules, "tqdm.auto", None)
    result = veltrum.backtest(example_settings(), sample_market, progress=True)
    assert capsys.readouterr().err.endswith(f"backtest: {result.days}/{result.days} days\n")


def test_an_error_in_a_backtests_callable_stops_the_run():
    from conftest import example_settings
    market = veltrum.Market.generate(stocks=400, start=20100104, end=20201231)
    settings = example_settings(beginDate=20100301, switchPeriod="日")
    calls = []

    def broken(done, days):
        calls.append(done)
        if done > 0:
            raise RuntimeError("the bar broke")

    with pytest.raises(RuntimeError, match="the bar broke"):
        veltrum.backtest(settings, market, progress=broken)
    # The market serves the next run as a fresh one would.
    again = veltrum.backtest(example_settings(beginDate=20190301), market)
    fresh = veltrum.backtest(example_settings(beginDate=20190301),
                             veltrum.Market.generate(stocks=400, start=20100104, end=20201231))
    assert again.index_records().tobytes() == fresh.index_records().tobytes()
