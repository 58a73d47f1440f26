"""Settings as a pandas user gives them: numpy and pandas values, dates in
any common form and English option words run as the settings file's own
values; NaN, wrong types and out-of-range options are refused naming their
field, in Python's words; validate() judges without running."""

import datetime

import numpy as np
import pandas as pd
import pytest

import veltrum
from conftest import example_grid, example_settings


def rows(top):
    return [{"indicatorName": "市盈率", "lowBound": 0, "highBound": 60, "order": "从小到大",
             "topCount": top}]


@pytest.mark.parametrize("given, plain", [
    pytest.param({"positionCount": np.int64(20), "valueIndicators": rows(np.int32(20))},
                 {"positionCount": 20, "valueIndicators": rows(20)}, id="numpy-integers"),
    pytest.param({"fixedEquityPct": np.float32(70.0), "equityFeePct": np.float64(0.1)},
                 {"fixedEquityPct": 70.0, "equityFeePct": 0.1}, id="numpy-floats"),
    pytest.param({"writeHoldingsReport": np.bool_(True)}, {"writeHoldingsReport": True},
                 id="numpy-bool"),
    pytest.param({"beginDate": "2019-03-01"}, {"beginDate": 20190301}, id="dashed-date"),
    pytest.param({"beginDate": "20190301"}, {"beginDate": 20190301}, id="date-text"),
    pytest.param({"beginDate": pd.Timestamp("2019-03-01")}, {"beginDate": 20190301},
                 id="timestamp"),
    pytest.param({"beginDate": datetime.date(2019, 3, 1)}, {"beginDate": 20190301}, id="date"),
    pytest.param({"beginDate": np.datetime64("2019-03-01")}, {"beginDate": 20190301},
                 id="datetime64"),
    pytest.param({"endDate": pd.Timestamp("2020-06-30")}, {"endDate": 20200630},
                 id="end-date-timestamp"),
    pytest.param({"switchPeriod": "monthly", "configMode": "fixed", "selectMethod": "value",
                  "rebalance": "stock+periodic", "rebalancePeriod": "Monthly"},
                 {"switchPeriod": "月", "configMode": "固定基准", "selectMethod": "仅价值选股",
                  "rebalance": "定期均衡+个股偏离均衡", "rebalancePeriod": "每月"},
                 id="english-options"),
    pytest.param({"rebalance": "all"}, {"rebalance": "定期均衡+总资产均衡+个股偏离均衡"},
                 id="every-rebalance-rule"),
    pytest.param({"valueIndicators": [{"indicatorName": "每股净资产", "lowBound": 0,
                                       "highBound": 100, "order": "descending", "topCount": 20}]},
                 {"valueIndicators": [{"indicatorName": "每股净值", "lowBound": 0,
                                       "highBound": 100, "order": "从大到小", "topCount": 20}]},
                 id="indicator-spelling"),
    pytest.param({"valueIndicators": [{"indicatorName": "应收账款", "lowBound": 0,
                                       "highBound": 1e12, "topCount": 20}]},
                 {"valueIndicators": [{"indicatorName": "应收帐款", "lowBound": 0,
                                       "highBound": 1e12, "topCount": 20}]},
                 id="receivables-spelling"),
])
def test_pandas_values_run_as_the_plain_settings(sample_market, given, plain):
    ours = veltrum.backtest(example_settings(**given), sample_market, reports=False)
    theirs = veltrum.backtest(example_settings(**plain), sample_market, reports=False)
    assert ours.index_records().tobytes() == theirs.index_records().tobytes()


def test_an_arange_axis_sweeps_as_a_list(sample_market):
    grid = example_grid(positionCount=list(np.arange(10, 30, 10)))
    grid["valueIndicators"][-1]["topCount"] = 10
    table = veltrum.sweep(grid, sample_market, jobs=np.int64(1))
    plain = example_grid(positionCount=[10, 20])
    plain["valueIndicators"][-1]["topCount"] = 10
    pd.testing.assert_frame_equal(table, veltrum.sweep(plain, sample_market, jobs=1))


@pytest.mark.parametrize("changes, error, field, message", [
    pytest.param({"fixedEquityPct": float("nan")}, veltrum.SettingsError, "fixedEquityPct",
                 "not a finite number", id="nan"),
    pytest.param({"totalCapitalWan": np.inf}, veltrum.SettingsError, "totalCapitalWan",
                 "not a finite number", id="infinity"),
    pytest.param({"valueIndicators": [{"indicatorName": "市盈率", "lowBound": np.nan,
                                       "topCount": 20}]},
                 veltrum.SettingsError, "valueIndicators[0].lowBound", "not a finite number",
                 id="nan-in-a-row"),
    pytest.param({"beginDate": "2019/03/01"}, veltrum.SettingsError, "beginDate",
                 "not a date", id="slashed-date"),
    pytest.param({"beginDate": float("nan")}, veltrum.SettingsError, "beginDate", "NaN",
                 id="nan-date"),
    pytest.param({"beginDate": pd.NaT}, veltrum.SettingsError, "beginDate", "not a date",
                 id="nat"),
    pytest.param({"positionCount": object()}, TypeError, None, 'field "positionCount"',
                 id="an-object"),
    pytest.param({"fixedEquityPct": pd.Timestamp("2019-01-01")}, TypeError, None,
                 'field "fixedEquityPct"', id="a-date-elsewhere"),
    pytest.param({"switchPeriod": "yearly"}, veltrum.SettingsError, "switchPeriod",
                 'expected one of "日"', id="unknown-option-word"),
])
def test_refusals_name_their_field(sample_market, changes, error, field, message):
    with pytest.raises(error) as refused:
        veltrum.backtest(example_settings(**changes), sample_market)
    assert message in str(refused.value)
    if field is not None:
        assert refused.value.field == field
        assert str(refused.value).startswith(f'field "{field}": ')


@pytest.mark.parametrize("risk_free, error, message", [
    (3, veltrum.SettingsError, "annual fraction from 0 to 1"),
    (-0.01, veltrum.SettingsError, "annual fraction from 0 to 1"),
    (float("nan"), veltrum.SettingsError, "annual fraction from 0 to 1"),
    ("0.03", TypeError, "risk_free must be a number"),
    (True, TypeError, "risk_free must be a number"),
])
def test_the_risk_free_rate_is_an_annual_fraction(sample_market, risk_free, error, message):
    with pytest.raises(error, match=message) as refused:
        veltrum.backtest(example_settings(), sample_market, risk_free=risk_free)
    if error is veltrum.SettingsError:
        assert refused.value.field == "risk_free"


def test_a_numpy_rate_is_taken(sample_market):
    ours = veltrum.backtest(example_settings(), sample_market, risk_free=np.float64(0.02))
    plain = veltrum.backtest(example_settings(), sample_market, risk_free=0.02)
    assert ours.metrics_json() == plain.metrics_json()


@pytest.mark.parametrize("call, message", [
    pytest.param(lambda m: veltrum.backtest(example_settings(), "market"), "market must be a",
                 id="market-not-a-market"),
    pytest.param(lambda m: veltrum.backtest(42, m), "settings must be a dict", id="settings"),
    pytest.param(lambda m: veltrum.backtest(example_settings(), m, benchmark=1),
                 "benchmark must be a goods code", id="benchmark"),
    pytest.param(lambda m: veltrum.Market.generate(stocks="5"), "stocks must be an integer",
                 id="generate-stocks"),
    pytest.param(lambda m: veltrum.Market.generate(seed=1.5), "seed must be an integer",
                 id="generate-seed"),
    pytest.param(lambda m: veltrum.Market.open(3), "path must be a path", id="open"),
    pytest.param(lambda m: veltrum.sweep(example_grid(), m, jobs="2"), "jobs must be",
                 id="sweep-jobs"),
    pytest.param(lambda m: veltrum.sweep(example_grid(), m, progress="yes"),
                 "progress must be", id="sweep-progress"),
])
def test_wrong_argument_types_are_said_in_pythons_words(sample_market, call, message):
    with pytest.raises(TypeError, match=message) as refused:
        call(sample_market)
    assert "incompatible function arguments" not in str(refused.value)


@pytest.mark.parametrize("grid, field", [
    pytest.param(dict(example_grid(), axes={"positionCount": "ten"}), "positionCount",
                 id="axis-not-a-list"),
    pytest.param(dict(example_grid(), axes={"noSuchField": [1, 2]}), "noSuchField",
                 id="unknown-axis"),
    pytest.param(dict(example_grid(), axes=[1]), "axes", id="axes-not-an-object"),
    pytest.param(dict(example_grid(), runs=[]), "runs", id="empty-runs"),
])
def test_grid_errors_name_their_field(sample_market, grid, field):
    with pytest.raises(veltrum.SettingsError) as refused:
        veltrum.sweep(grid, sample_market)
    assert refused.value.field == field
    with pytest.raises(veltrum.SettingsError) as sized:
        veltrum.grid_size(grid, sample_market)
    assert sized.value.field == field


def test_settings_gives_the_documented_defaults(sample_market):
    made = veltrum.settings(beginDate="2019-03-01", board="内地股市\\沪深A股",
                            valueIndicators=rows(20), switchPeriod="monthly")
    assert made["positionCount"] == 20 and made["fixedEquityPct"] == 70
    assert made["switchPeriod"] == "monthly"
    # The defaults are those the settings file's reader takes for fields left out.
    given = {"beginDate": 20190301, "board": "内地股市\\沪深A股", "valueIndicators": rows(20),
             "switchPeriod": "月"}
    assert (veltrum.backtest(made, sample_market, reports=False).index_records().tobytes() ==
            veltrum.backtest(given, sample_market, reports=False).index_records().tobytes())
    with pytest.raises(veltrum.SettingsError, match="fixedEquityPct"):
        veltrum.settings(fixedEquityPct=float("nan"))


@pytest.mark.parametrize("changes, field", [
    pytest.param({}, None, id="valid"),
    pytest.param({"positionCount": 0}, "positionCount", id="a-rule"),
    pytest.param({"beginDate": 20201231}, "beginDate", id="the-calendars-last-day"),
    pytest.param({"beginDate": "2030-01-01"}, "beginDate", id="after-the-market"),
    # A weekend: the calendar cut at the end date ends on the Friday before the start.
    pytest.param({"beginDate": "2020-06-06", "endDate": "2020-06-07"}, "beginDate",
                 id="after-the-end-dates-calendar"),
    pytest.param({"beginDate": "2020-06-01", "endDate": "2020-06-01"}, "endDate",
                 id="end-not-after-the-start"),
])
def test_validate_judges_without_running(sample_market, changes, field):
    settings = example_settings(**changes)
    if field is None:
        assert veltrum.validate(settings, sample_market) is None
        return
    with pytest.raises(veltrum.SettingsError) as judged:
        veltrum.validate(settings, sample_market)
    with pytest.raises(veltrum.SettingsError) as ran:
        veltrum.backtest(settings, sample_market)
    assert judged.value.field == ran.value.field == field
    assert str(judged.value) == str(ran.value)
