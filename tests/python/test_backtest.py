"""Back-tests from Python: the command line's outputs for the same
settings, the settings rules' refusals, and Ctrl-C during a run."""

import json
import os
import signal
import threading

import numpy as np
import pandas as pd
import pytest

import veltrum
from conftest import EXAMPLES, example_settings

FUNDS_FILE = "900001资金状况.txt"


@pytest.mark.parametrize("changes", [
    pytest.param({}, id="example"),
    pytest.param({"switchPeriod": "周", "positionCount": 5, "configMode": "变动基准",
                  "valueIndicators": [{"indicatorName": "应收账款占主营收入", "lowBound": 0,
                                       "highBound": 100, "order": "从小到大", "topCount": 5}]},
                 id="weekly-varying-derived-indicator"),
    pytest.param({"selectMethod": "技术排除后价值选股", "ma10AboveMa60": True,
                  "limitPriceRule": False, "rebalance": "个股偏离均衡"}, id="technical-filter"),
    pytest.param({"endDate": 20211231}, id="end-date"),
    pytest.param({"selectMethod": "价值选股后技术增强",
                  "moreConditions": [{"kind": "closeAboveMa", "days": 20},
                                     {"kind": "limitUps", "days": 20, "maxCount": 1}]},
                 id="more-conditions"),
])
def test_outputs_equal_the_command_lines(sample_market, cli_backtest, changes):
    settings = example_settings(**changes)
    external = cli_backtest(settings)
    result = veltrum.backtest(settings, sample_market)

    index_file = (external / "AtvIdx900001.dat").read_bytes()
    assert len(index_file) > 0
    assert result.index_records().tobytes() == index_file
    stored = np.frombuffer(index_file, dtype=veltrum.INDEX_RECORD)
    assert result.index["value"].dtype == np.float64
    assert (result.index["value"].to_numpy() == stored["close"].astype(np.float64)).all()
    assert (result.index.index.strftime("%Y%m%d").astype(int).to_numpy() == stored["date"]).all()
    assert result.days == len(stored)

    funds = pd.read_csv(external / FUNDS_FILE, encoding="gbk")
    assert funds.to_numpy()[:, 1:].tolist() == result.funds.to_numpy().tolist()
    holdings = pd.read_csv(external / "Pool.csv", encoding="gbk", dtype=str)
    ours = result.holdings
    assert holdings.iloc[:, 1].tolist() == ours["short_code"].tolist()
    assert holdings.iloc[:, 2].tolist() == ours["name"].tolist()
    assert holdings.iloc[:, 3].astype(int).tolist() == ours["shares"].tolist()
    assert holdings.iloc[:, 4].astype(float).tolist() == ours["market_value"].tolist()


@pytest.mark.parametrize("changes, options, cli_options, cli_changes", [
    pytest.param({}, {}, [], {}, id="defaults"),
    # The figures come from the run's own reports whatever the report check
    # says: those of the command line's run that writes them.
    pytest.param({"writeHoldingsReport": False}, {}, [], {"writeHoldingsReport": True},
                 id="without-reports"),
    pytest.param({}, {"benchmark": "SHHQ510050", "risk_free": 0.0},
                 ["--benchmark", "SHHQ510050", "--risk-free", "0"], {}, id="benchmark-and-rate"),
])
def test_metrics_are_the_command_lines_json(sample_market, cli_backtest, tmp_path, changes,
                                            options, cli_options, cli_changes):
    settings = example_settings(**changes)
    cli_backtest(dict(settings, **cli_changes), *cli_options)
    figures = json.loads((tmp_path / "run.json").read_text(encoding="utf-8"))
    metrics = veltrum.backtest(settings, sample_market, **options).metrics_json()
    # The command line names the run after its settings file.
    assert figures.pop("title") == "settings.json"
    assert metrics.pop("title") == ""
    if cli_changes:
        # The settings' own text differs by the report check.
        figures.pop("settings")
        metrics.pop("settings")
    assert metrics == figures
    assert metrics["sharpe"] is not None and metrics["days"] > 0
    assert metrics["switchDays"] > 0 and metrics["holdingsMean"] is not None


def test_an_unknown_benchmark(sample_market):
    with pytest.raises(ValueError, match="unknown benchmark"):
        veltrum.backtest(example_settings(), sample_market, benchmark="SHHQ999999")


@pytest.mark.parametrize("changes", [
    pytest.param({}, id="example"),
    pytest.param({"valueIndicators": [{"indicatorName": "市盈率", "lowBound": 0,
                                       "highBound": 0.0001, "topCount": 20}]},
                 id="nothing-selected"),
])
def test_summary_is_the_command_lines(sample_market, terminal, sample_store, tmp_path, changes):
    settings_file = tmp_path / "settings.json"
    settings_file.write_text(json.dumps(example_settings(**changes), ensure_ascii=False),
                             encoding="utf-8")
    printed = terminal(tmp_path / "home", "backtest", "--settings", settings_file,
                       market=sample_store).stdout
    result = veltrum.backtest(settings_file, sample_market)
    assert result.summary() in printed
    assert result.summary().startswith("days simulated:")


def test_a_settings_file_path_and_its_dict_run_alike(sample_market, tmp_path):
    by_path = veltrum.backtest(EXAMPLES / "backtest.json", sample_market)
    by_dict = veltrum.backtest(str(EXAMPLES / "backtest.json"), sample_market)
    assert by_path.index_records().tobytes() == by_dict.index_records().tobytes()
    # The example starts before the small market does: its first day is the market's.
    assert by_path.index.index[0] == pd.Timestamp("2019-01-02")


def test_tables_have_their_types(sample_market):
    result = veltrum.backtest(example_settings(), sample_market)
    assert list(result.index.columns) == ["value", "equity", "fixed_income"]
    assert list(result.funds.columns) == ["equity", "market_value", "cash", "fixed_income",
                                          "total"]
    assert list(result.holdings.columns) == ["date", "code", "short_code", "name", "shares",
                                             "market_value"]
    for table in (result.index, result.funds):
        assert isinstance(table.index, pd.DatetimeIndex)
    assert result.holdings["date"].dtype == "datetime64[ns]"
    # Short codes keep their leading zeros; full codes join the goods list.
    assert result.holdings["short_code"].str.len().eq(6).all()
    assert result.holdings["code"].isin(sample_market.goods()["code"]).all()
    assert result.fees_paid > 0


@pytest.mark.parametrize("changes, field, message", [
    ({"positionCount": 0}, "positionCount", "请输入仓位数"),
    ({"fixedEquityPct": 150}, "fixedEquityPct", "权益资产必须大于0且小于100%"),
    ({"board": "内地股市\\无此板块"}, "board", 'unknown board "内地股市\\无此板块"'),
    ({"switchPeriod": "年"}, "switchPeriod", 'expected one of "日"'),
    ({"valueIndicators": []}, "valueIndicators", "one to three indicator rows"),
    ({"valueIndicators": [{"indicatorName": "没有", "topCount": 20}]},
     "valueIndicators[0].indicatorName", 'unknown indicator "没有"'),
    ({"beginDate": 20190230}, "beginDate", "not a date"),
    ({"positionCount": "ten"}, "positionCount", ""),
    # The market's calendar ends on 2020-12-31.
    ({"beginDate": 20201231}, "beginDate", "2020-12-31"),
])
def test_refused_settings_raise_settings_error(sample_market, changes, field, message):
    with pytest.raises(veltrum.SettingsError) as refused:
        veltrum.backtest(example_settings(**changes), sample_market)
    assert refused.value.field == field
    assert str(refused.value).startswith(f'field "{field}": ')
    assert message in str(refused.value)


def test_a_settings_file_that_cannot_be_read(sample_market, tmp_path):
    with pytest.raises(veltrum.SettingsError, match="cannot open"):
        veltrum.backtest(tmp_path / "missing.json", sample_market)
    broken = tmp_path / "broken.json"
    broken.write_text("{", encoding="utf-8")
    with pytest.raises(veltrum.SettingsError, match="not valid JSON"):
        veltrum.backtest(broken, sample_market)
    with pytest.raises(TypeError):
        veltrum.backtest(42, sample_market)


@pytest.fixture(scope="module")
def long_run():
    """A market and settings whose run lasts long enough to be interrupted:
    daily switches over ten years of a large board."""
    market = veltrum.Market.generate(stocks=1500, start=20100104, end=20201231)
    return market, example_settings(beginDate=20100301, switchPeriod="日",
                                    rebalancePeriod="每日")


def test_ctrl_c_stops_the_run_and_leaves_the_market_usable(long_run):
    market, settings = long_run
    timer = threading.Timer(0.05, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt) as interrupted:
            veltrum.backtest(settings, market)
    finally:
        timer.cancel()
    notes = getattr(interrupted.value, "__notes__", [])
    assert any("the run stopped after" in note for note in notes), notes

    # The runner the stopped run used serves the next run as a fresh one would.
    again = veltrum.backtest(example_settings(beginDate=20190301), market)
    fresh = veltrum.backtest(example_settings(beginDate=20190301),
                             veltrum.Market.generate(stocks=1500, start=20100104, end=20201231))
    assert again.index_records().tobytes() == fresh.index_records().tobytes()


def test_runs_on_one_market_at_once_from_several_threads(sample_market):
    variants = [example_settings(positionCount=n, valueIndicators=[
        {"indicatorName": "市盈率", "lowBound": 0, "highBound": 60, "order": "从小到大",
         "topCount": n}]) for n in (5, 10, 15, 20)]
    alone = [veltrum.backtest(s, sample_market).index_records().tobytes() for s in variants]
    together = [None] * len(variants)

    def run(i):
        together[i] = veltrum.backtest(variants[i], sample_market).index_records().tobytes()

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(variants))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=120)
    assert together == alone


def test_more_conditions_change_the_run_and_bad_ones_are_refused(sample_market):
    base = example_settings(selectMethod="价值选股后技术增强", writeHoldingsReport=False)
    plain = veltrum.backtest(base, sample_market)
    strict = veltrum.backtest(dict(base, moreConditions=[
        {"kind": "turnover", "days": 20, "minWan": 1e9}]), sample_market)
    # No stock trades a billion 万 a day: the equity part stays in cash.
    assert not strict.index["value"].equals(plain.index["value"])
    with pytest.raises(veltrum.SettingsError) as refused:
        veltrum.backtest(dict(base, moreConditions=[{"kind": "closeAboveMa", "days": 0}]),
                         sample_market)
    assert refused.value.field == "moreConditions[0].days"
