"""A run's outputs as pandas users take them: returns on a DatetimeIndex that
give the run's own figures by their documented definitions, the benchmark
aligned to them, positions that sum to the total assets, trades that
rebuild the holdings, Timestamp dates in the figures, figures that do not
depend on the report check, the report page, and the fast path."""

import re
import math

import numpy as np
import pandas as pd
import pytest

import veltrum
from conftest import example_settings
from first_difference import assert_same_lines

YEAR = 252


@pytest.fixture(scope="module")
def result(sample_market):
    return veltrum.backtest(example_settings(), sample_market)


def sd(x):
    return float(np.std(x, ddof=1))


def test_returns_give_the_runs_figures_by_their_definitions(result):
    """docs/run-report.md's definitions applied to result.returns."""
    r = result.returns
    m = result.metrics_json()
    assert isinstance(r.index, pd.DatetimeIndex) and r.dtype == np.float64
    assert len(r) == m["days"] == result.days
    value = result.index["value"]
    assert r.iloc[0] == pytest.approx(value.iloc[0] / 1000 - 1, rel=1e-12)
    assert (1 + r).prod() * 1000 == pytest.approx(m["finalIndex"], rel=1e-9)

    rf = (1 + m["riskFreeRate"]) ** (1 / YEAR) - 1
    level = 1000 * (1 + r).cumprod()
    peak = np.maximum.accumulate(np.concatenate([[1000.0], level.to_numpy()]))[1:]
    b = result.benchmark_returns
    expected = {
        "totalReturn": (1 + r).prod() - 1,
        "annualReturn": (1 + r).prod() ** (YEAR / len(r)) - 1,
        "annualVolatility": sd(r) * math.sqrt(YEAR),
        "sharpe": (r - rf).mean() / sd(r) * math.sqrt(YEAR),
        "sortino": (r - rf).mean() * YEAR /
                   (math.sqrt((np.minimum(r - rf, 0) ** 2).mean()) * math.sqrt(YEAR)),
        "winRate": (r > 0).mean(),
        "beta": np.cov(r, b, ddof=1)[0, 1] / np.var(b, ddof=1),
        "correlation": np.corrcoef(r, b)[0, 1],
        "trackingError": sd(r - b) * math.sqrt(YEAR),
        "benchmarkTotalReturn": (1 + b).prod() - 1,
    }
    for key, value in expected.items():
        assert m[key] == pytest.approx(value, rel=1e-9, abs=1e-12), key
    assert m["maxDrawdown"]["depth"] == pytest.approx(-(level / peak - 1).min(), rel=1e-9)
    assert result.max_drawdown == -m["maxDrawdown"]["depth"] < 0
    assert result.drawdown.min() == pytest.approx(result.max_drawdown, rel=1e-9)


def test_the_benchmark_is_aligned_to_the_runs_days(result, sample_market):
    b = result.benchmark_returns
    assert b.index.equals(result.returns.index)
    assert b.name == "SHHQ000001" and b.iloc[0] == 0.0
    bars = sample_market.bars("SHHQ000001").set_index("date")["close"]
    closes = bars.reindex(b.index, method="ffill")
    assert ((1 + b).cumprod().to_numpy() ==
            pytest.approx((closes / closes.iloc[0]).to_numpy(), rel=1e-9))


def test_metric_dates_are_timestamps(result):
    m = result.metrics
    assert m["firstDate"] == result.returns.index[0]
    assert isinstance(m["lastDate"], pd.Timestamp)
    assert isinstance(m["maxDrawdown"]["troughDate"], pd.Timestamp)
    assert isinstance(m["bestMonth"]["date"], pd.Period) and m["bestMonth"]["date"].freqstr == "M"
    assert all(isinstance(year["period"], pd.Period) for year in m["years"])
    assert isinstance(m["bestDay"]["date"], pd.Timestamp)
    # Stocks by full code, the short one beside.
    for stock in m["longestHeld"] + m["lastSwitchHoldings"]:
        assert stock["code"] in set(result.holdings["code"])
        assert stock["code"].endswith(stock["short_code"])
    # The JSON form keeps the command line's yyyymmdd integers and short codes.
    assert result.metrics_json()["firstDate"] == int(m["firstDate"].strftime("%Y%m%d"))


def test_positions_are_wide_with_full_codes_and_sum_to_the_total(result, sample_market):
    positions = result.positions
    assert positions.index.equals(result.returns.index)
    assert positions.columns[-1] == "cash"
    assert set(positions.columns[:-1]) <= set(sample_market.goods()["code"])
    assert np.allclose(positions.sum(axis=1), result.funds["total"], rtol=0, atol=1e-6)
    assert (positions.drop(columns="cash") >= 0).all().all()
    # A day's stock columns are that day's holdings rows.
    day = result.holdings["date"].iloc[-1]
    rows = result.holdings[result.holdings["date"] == day].set_index("code")["market_value"]
    held = positions.loc[day].drop("cash")
    assert held[held > 0].sort_index().to_dict() == rows.sort_index().to_dict()


def test_trades_rebuild_the_holdings(result):
    trades = result.trades
    assert list(trades.columns) == ["date", "code", "short_code", "name", "side", "shares",
                                    "price", "amount"]
    assert (trades["side"] == np.where(trades["shares"] > 0, "buy", "sell")).all()
    assert (trades["price"] > 0).all()
    held = trades.groupby("code")["shares"].sum()
    last = result.holdings[result.holdings["date"] == result.returns.index[-1]]
    expected = last.set_index("code")["shares"]
    assert held[held != 0].sort_index().to_dict() == expected.sort_index().to_dict()
    # The first day's buys are the first day's holdings.
    first = trades[trades["date"] == result.returns.index[0]]
    assert (first["side"] == "buy").all()
    assert (first["amount"] == first["shares"] * first["price"]).all()
    # At the close the run trades at, the first day's buys are its holdings' values.
    bought = result.holdings[result.holdings["date"] == result.returns.index[0]]
    assert (first.set_index("code")["amount"].sort_index().to_dict() ==
            bought.set_index("code")["market_value"].sort_index().to_dict())


def test_trades_in_the_ashare_mode_are_its_fill_log(sample_market):
    mode = veltrum.backtest(example_settings(rules="A share", fills="next open"), sample_market)
    trades = mode.trades
    assert list(trades.columns) == ["date", "code", "short_code", "name", "side", "shares",
                                    "price", "amount", "commission", "stamp_duty",
                                    "transfer_fee", "net", "cash_after", "note"]
    assert set(trades["side"]) >= {"buy", "sell", "money_in"}
    # From an empty account every row moves the cash by its net, to the fen.
    moved = trades[trades["side"] != "refused"]
    cash = np.round(moved["net"].cumsum().to_numpy(), 2)
    assert np.allclose(moved["cash_after"].to_numpy(), cash, atol=0.001)
    # The last row of a day is the funds report's cash of that day.
    last = moved.groupby("date")["cash_after"].last()
    assert np.allclose(mode.funds["cash"].reindex(last.index).to_numpy(), last.to_numpy(),
                       atol=0.001)
    # The figures' fees are the log's.
    fees = trades[["commission", "stamp_duty", "transfer_fee"]].to_numpy().sum()
    assert abs(mode.fees_paid - fees) < 0.001
    refused = trades[trades["side"] == "refused"]
    assert (refused["note"] != "").all()
    # Without the mode the trades stay those worked out from the holdings.
    plain = veltrum.backtest(example_settings(), sample_market)
    assert list(plain.trades.columns) == ["date", "code", "short_code", "name", "side",
                                          "shares", "price", "amount"]


def test_the_figures_do_not_depend_on_the_report_check(sample_market):
    written = veltrum.backtest(example_settings(writeHoldingsReport=True), sample_market)
    unwritten = veltrum.backtest(example_settings(writeHoldingsReport=False), sample_market)
    a, b = written.metrics_json(), unwritten.metrics_json()
    a.pop("settings"), b.pop("settings")
    assert a == b
    assert b["switchDays"] > 0 and b["holdingsMean"] is not None
    assert b["turnoverPerYear"] is not None


def test_the_html_report_is_the_command_lines(sample_market, cli_backtest, tmp_path):
    settings = example_settings()
    external = cli_backtest(settings, "--html", tmp_path / "run.html")
    result = veltrum.backtest(tmp_path / "settings.json", sample_market)
    page = result.to_html(tmp_path / "ours.html")
    # The command line's page also names the index file it was made for.
    cli = (tmp_path / "run.html").read_text(encoding="utf-8")
    cli = re.sub(r'<meta name="veltrum-index-sha256" content="[0-9a-f]{64}">\n', "", cli)
    assert_same_lines(cli, page)
    assert (tmp_path / "ours.html").read_text(encoding="utf-8") == page
    shown = result._repr_html_()
    assert shown.startswith("<iframe srcdoc=") and "&lt;html" in shown
    assert external.exists()


@pytest.mark.parametrize("name", ["holdings", "funds", "positions", "trades"])
def test_the_fast_path_keeps_the_series_and_says_what_it_left_out(sample_market, name):
    fast = veltrum.backtest(example_settings(), sample_market, reports=False)
    full = veltrum.backtest(example_settings(), sample_market)
    assert fast.index_records().tobytes() == full.index_records().tobytes()
    pd.testing.assert_series_equal(fast.returns, full.returns)
    assert fast.metrics["sharpe"] == full.metrics["sharpe"]
    with pytest.raises(veltrum.RunError, match="reports=False"):
        getattr(fast, name)
