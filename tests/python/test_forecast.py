"""Forecasts from Python: result.forecast() gives the command line's figures
for the same run and seed, as DataFrames; shares side by side, the
benchmark's history and a scenario; bad input raises ValueError."""

import json

import pandas as pd
import pytest

import veltrum
from conftest import example_settings


@pytest.fixture(scope="module")
def run(sample_store):
    market = veltrum.Market.open(sample_store)
    return veltrum.backtest(example_settings(), market)


def test_equals_the_command_lines_forecast(run, tmp_path, terminal, sample_store, cli_backtest):
    settings = example_settings()
    external = cli_backtest(settings)
    settings_file = tmp_path / "settings.json"
    out = tmp_path / "forecast.json"
    terminal(tmp_path / "home", "forecast", "--from-run", external, "--settings", settings_file,
             "--years", "2", "--paths", "400", "--seed", "9", "--shares", "50,90", "--json", out,
             market=sample_store)
    cli = json.loads(out.read_text(encoding="utf-8"))
    mine = run.forecast(2, paths=400, seed=9, shares=[50, 90])
    assert mine.document["shares"] == cli["shares"]
    assert mine.rules == cli["rules"]


def test_bands_and_summary_are_tables(run):
    f = run.forecast(1, paths=300, shares=[0.5, 0.7, 0.9])
    bands = f.bands
    assert list(bands.columns) == ["share", "day", "years", "p5", "p25", "p50", "p75", "p95"]
    assert len(bands) == 3 * 252
    assert (bands["p5"] <= bands["p25"]).all() and (bands["p75"] <= bands["p95"]).all()
    summary = f.summary
    assert list(summary["share"]) == [0.5, 0.7, 0.9]
    for column in ("annual_return_p50", "max_drawdown_p95", "p_end_below_start",
                   "p_drawdown_over_20", "p_under_water_over_1y"):
        assert column in summary.columns
    # More equity, deeper falls on the same draws.
    assert summary["max_drawdown_p50"].is_monotonic_increasing
    assert f.rules["periodicDays"] == 21 and f.rules["totalRule"]


@pytest.mark.parametrize("kwargs", [
    pytest.param({"history": "benchmark"}, id="benchmark-history"),
    pytest.param({"scenario": ("2019-05-01", "2019-06-30")}, id="scenario"),
    pytest.param({"block": 20, "rules": {"totalRule": False, "periodicDays": 0}}, id="own-rules"),
])
def test_options(run, kwargs):
    f = run.forecast(days=60, paths=200, **kwargs)
    assert f.days == 60 and len(f.bands) == 60
    if "scenario" in kwargs:
        assert f.document["scenario"]["from"] >= 20190501
    if "block" in kwargs:
        assert f.block_length == 20 and f.rules["periodicDays"] == 0


@pytest.mark.parametrize("kwargs, says", [
    ({"paths": 0}, "path"),
    ({"shares": [50, 150]}, "between 0 and 100"),
    ({"scenario": 2030}, "scenario"),
    ({"history": "mine"}, "history"),
])
def test_bad_input_raises(run, kwargs, says):
    with pytest.raises(ValueError, match=says):
        run.forecast(days=10, **kwargs)
