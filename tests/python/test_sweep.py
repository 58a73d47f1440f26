"""Sweeps on this machine from Python: the command line's results table,
whatever the number of worker threads, and the refusals."""

import json
import os
import signal
import threading

import pandas as pd
import pytest

import veltrum
from conftest import example_grid, example_settings
from first_difference import assert_same_lines


def test_tables_equal_the_command_lines_with_one_and_four_workers(
        sample_market, sample_store, cli_sweep, tmp_path):
    grid = example_grid()
    cli = cli_sweep(grid, sample_store)
    one = veltrum.sweep(grid, sample_market, jobs=1, out=tmp_path / "one")
    four = veltrum.sweep(grid, sample_market, jobs=4)

    assert_same_lines((cli / "results.csv").read_bytes(), (tmp_path / "one" / "results.csv").read_bytes())
    expected = veltrum.read_results(cli / "results.csv")
    pd.testing.assert_frame_equal(one, expected)
    pd.testing.assert_frame_equal(four, expected)

    assert len(expected) == 12
    assert list(expected.columns[:4]) == ["run_id", "switchPeriod", "fixedEquityPct",
                                          "stockDeviationPct"]
    assert expected["sharpe"].dtype == float
    invalid = expected[expected["status"] == "invalid"]
    assert len(invalid) == 4
    assert invalid["message"].str.startswith('field "fixedEquityPct": ').all()
    assert invalid["sharpe"].isna().all()
    ok = expected[expected["status"] == "ok"]
    assert ok["sharpe"].is_monotonic_decreasing
    assert ok["run_id"].str.fullmatch("[0-9a-f]{12}").all()


def test_a_sweep_of_one_point_runs_the_backtest(sample_market):
    grid = example_grid(positionCount=[20])
    table = veltrum.sweep(grid, sample_market, jobs=1)
    settings = {k: v for k, v in grid.items() if k != "axes"}
    result = veltrum.backtest(settings, sample_market)
    assert table["fees"].iloc[0] == pytest.approx(result.fees_paid, abs=0.005)
    assert table["return"].iloc[0] == pytest.approx(result.index["value"].iloc[-1] / 1000 - 1,
                                                    abs=1e-6)


def journal_runs(journal):
    """The runs a sweep's journal has recorded (its other lines name the market)."""
    if not journal.exists():
        return 0
    return sum('"id":' in line for line in journal.read_text(encoding="utf-8").splitlines())


def test_an_end_date_axis_runs_each_points_own_stretch(sample_market):
    grid = example_grid(positionCount=[20])
    grid["axes"]["endDate"] = [20200630, 20210630]
    table = veltrum.sweep(grid, sample_market, jobs=2).sort_values("endDate")
    assert (table["status"] == "ok").all()
    assert table["run_id"].nunique() == 2
    settings = {k: v for k, v in grid.items() if k != "axes"}
    for end, total in zip(table["endDate"], table["return"]):
        result = veltrum.backtest(dict(settings, endDate=int(end)), sample_market)
        assert result.index.index[-1] < pd.Timestamp(str(end))
        assert total == pytest.approx(result.index["value"].iloc[-1] / 1000 - 1, abs=1e-6)


def test_an_out_folder_is_resumed(sample_market, tmp_path):
    grid = example_grid()
    first = veltrum.sweep(grid, sample_market, out=tmp_path / "out")
    assert journal_runs(tmp_path / "out" / "journal.jsonl") == 8
    # A grid grown by one value runs only the new points.
    grid["axes"]["stockDeviationPct"].append(7)
    grown = veltrum.sweep(grid, sample_market, out=tmp_path / "out")
    assert journal_runs(tmp_path / "out" / "journal.jsonl") == 12
    kept = grown[grown["run_id"].isin(first["run_id"])].reset_index(drop=True)
    pd.testing.assert_frame_equal(kept, first.reset_index(drop=True), check_like=True)


def test_sorted_by_another_figure(sample_market):
    table = veltrum.sweep(example_grid(), sample_market, sort="max_drawdown")
    ok = table[table["status"] == "ok"]
    assert ok["max_drawdown"].is_monotonic_increasing


def test_a_grid_file_path(sample_market, tmp_path):
    grid_file = tmp_path / "grid.json"
    grid_file.write_text(json.dumps(example_grid(), ensure_ascii=False), encoding="utf-8")
    pd.testing.assert_frame_equal(veltrum.sweep(grid_file, sample_market),
                                  veltrum.sweep(example_grid(), sample_market))
    assert veltrum.grid_size(grid_file, sample_market) == (12, 8)


@pytest.mark.parametrize("grid, error, message", [
    pytest.param(dict(example_grid(), axes={"positionCount": "ten"}), veltrum.SettingsError,
                 "positionCount", id="axis-not-a-list"),
    pytest.param(42, TypeError, "grid", id="not-a-grid"),
])
def test_refused_grids(sample_market, grid, error, message):
    with pytest.raises(error, match=message):
        veltrum.sweep(grid, sample_market)


@pytest.mark.parametrize("text, message", [
    pytest.param('{"beginDate": 20190301, "totalCapitalWan": 1e400}', "number overflow",
                 id="beyond-double-range"),
    pytest.param('{"beginDate": 20190301, "runs": [{"comment": ' + "[" * 100000 + "]" * 100000 + "}]}",
                 "nested deeper", id="deep-nesting"),
])
def test_hostile_grid_files_are_settings_errors(sample_market, tmp_path, text, message):
    grid_file = tmp_path / "grid.json"
    grid_file.write_text(text, encoding="utf-8")
    for call in (veltrum.grid_size, veltrum.sweep):
        with pytest.raises(veltrum.SettingsError, match=message):
            call(grid_file, sample_market)


def test_a_misspelt_field_refuses_the_grid(sample_market):
    with pytest.raises(veltrum.SettingsError, match="positionCunt"):
        veltrum.sweep(dict(example_grid(), positionCunt=10), sample_market)


def test_a_refused_base_makes_every_point_an_invalid_row(sample_market):
    table = veltrum.sweep(dict(example_grid(), beginDate=None), sample_market)
    assert len(table) == 12
    assert (table["status"] == "invalid").all()
    assert table["message"].str.contains("beginDate").all()


def test_an_unknown_sort_figure(sample_market):
    with pytest.raises(ValueError, match="unknown sort figure"):
        veltrum.sweep(example_grid(), sample_market, sort="luck")


def test_a_cluster_needs_a_store_file(sample_market):
    in_memory = veltrum.Market.generate(stocks=5, start=20190102, end=20190301)
    with pytest.raises(ValueError, match="store file"):
        veltrum.sweep(example_grid(), in_memory, client=object())


def test_ctrl_c_keeps_the_finished_runs_and_the_same_call_goes_on(tmp_path):
    market = veltrum.Market.generate(tmp_path / "longer.db", stocks=400, start=20150105,
                                     end=20201231, seed=3)
    # Long enough (32 daily-switching runs) that the interrupt comes well before the end.
    grid = dict(example_settings(beginDate=20150302, switchPeriod="日"),
                axes={"fixedEquityPct": [40, 50, 60, 70],
                      "stockDeviationPct": [3, 4, 5, 6, 7, 8, 9, 10]})
    timer = threading.Timer(0.15, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            veltrum.sweep(grid, market, jobs=2, out=tmp_path / "out")
    finally:
        timer.cancel()
    journal = tmp_path / "out" / "journal.jsonl"
    assert journal_runs(journal) < 32

    resumed = veltrum.sweep(grid, market, jobs=2, out=tmp_path / "out")
    assert journal_runs(journal) == 32
    pd.testing.assert_frame_equal(resumed, veltrum.sweep(grid, market, jobs=4))


def test_walk_forward_chains_the_chosen_combinations_out_of_sample(sample_market, tmp_path):
    grid = example_grid()
    grid["axes"].pop("fixedEquityPct", None)  # valid points only
    result = veltrum.walk_forward(grid, sample_market, train="6m", test="3m", pick="sharpe",
                                  jobs=2, out=tmp_path / "wf")
    assert len(result.windows) >= 3
    assert result.windows["chosen_run_id"].str.fullmatch("[0-9a-f]{12}").all()
    assert result.index["date"].is_monotonic_increasing
    assert result.index["date"].iloc[0] == result.windows["test_begin"].iloc[0]
    assert result.windows["test_days"].sum() == len(result.index)
    assert (tmp_path / "wf" / "window-01" / "results.csv").exists()
    # The same call again resumes every window and gives the same index.
    again = veltrum.walk_forward(grid, sample_market, train="6m", test="3m", jobs=2,
                                 out=tmp_path / "wf")
    pd.testing.assert_frame_equal(again.index, result.index)


@pytest.mark.parametrize("kwargs, message", [
    ({"train": "6m", "test": "1x"}, "--walk-forward"),
    ({"train": "6m", "test": "3m", "step": "6m"}, "step must not exceed test"),
    ({"train": "30y", "test": "1y"}, "no room for one window"),
])
def test_walk_forward_refusals(sample_market, kwargs, message):
    with pytest.raises(veltrum.SettingsError, match=message):
        veltrum.walk_forward(example_grid(), sample_market, **kwargs)
