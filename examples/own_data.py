"""From your own DataFrames to a chart and a walk-forward-ready result, cell
by cell (the "# %%" marks open as notebook cells in Jupyter and editors).
Run it from the repository with Debian's interpreter (README, "Python"):

    tools/build-python.sh
    PYTHONPATH=build/python /usr/bin/python3 examples/own_data.py [OUT_DIR]

The first cell stands in for your data vendor: it writes a daily-bar export
and a financial-report export in the layouts such exports have (Chinese
headers, codes as "sz000001", an exchange column, GBK). Replace it with
``pd.read_csv("日线.csv", encoding="gbk")`` and the like; everything after
it is what you run on real data (docs/guide/real-data.md explains each step).
"""

# %% Setup
import pathlib
import sys

import numpy as np
import pandas as pd

import veltrum

OUT = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path("build/own-data")
OUT.mkdir(parents=True, exist_ok=True)


# %% 1. The exports (stand-in: made from the sample generator, 80 stocks, 2016-2021)
def vendor_exports():
    source = veltrum.Market.generate(stocks=80, start=20160104, end=20211231, seed=11)
    listing = source.goods()
    listing = listing[listing["kind"].isin(["stock", "index", "fund"])]
    goods = pd.DataFrame({"证券代码": listing["short_code"],
                          "交易所": listing["market"].map({"SHHQ": "SH", "SZHQ": "SZ"}),
                          "证券简称": listing["name"], "类型": listing["kind"]})
    bars = []
    for code, short, market in zip(listing["code"], listing["short_code"], listing["market"]):
        b = source.bars(code)
        bars.append(pd.DataFrame({"代码": market[:2].lower() + short, "日期": b["date"],
                                  "开盘": b["open"], "最高": b["high"], "最低": b["low"],
                                  "收盘": b["close"], "成交量": b["volume"] / 100,  # lots
                                  "成交额": b["amount"]}))
    bars = pd.concat(bars, ignore_index=True)
    # A report export: a row per stock and quarter, published a month after
    # the quarter, with earnings and book value per share.
    rng = np.random.default_rng(5)
    stocks = listing[listing["kind"] == "stock"]
    reports = []
    for code, short, market in zip(stocks["code"], stocks["short_code"], stocks["market"]):
        closes = source.bars(code).set_index("date")["close"]
        for period in pd.date_range("2015-12-31", "2021-09-30", freq="Q"):
            price = closes.asof(period) if period >= closes.index[0] else closes.iloc[0]
            eps_annual = price / rng.uniform(5, 60)
            reports.append({"股票代码": f"{short}.{market[:2]}", "公告日期": period + pd.Timedelta(days=30),
                            "报告期": period, "净资产收益率(%)": rng.uniform(2, 25),
                            "年化每股收益": eps_annual, "每股净资产": price / rng.uniform(0.8, 6)})
    return goods, bars, pd.DataFrame(reports)


goods_export, bars_export, reports_export = vendor_exports()
print(bars_export.head(3).to_string(index=False))

# %% 2. Into a market: the CSV import's checks, the exports' own headers
# The headers the import does not know by itself (净资产收益率(%), 年化每股收益)
# are renamed here; 日期/开盘/收盘/成交量, sz000001 codes and the exchange
# column are understood as they are.
reports = reports_export.rename(columns={"净资产收益率(%)": "净资产收益率", "年化每股收益": "eps_annual"})
# The board the settings name: every stock of the list.
board = pd.DataFrame({"group": "内地股市", "board": "沪深A股",
                      "ts_code": goods_export.loc[goods_export["类型"] == "stock", "证券代码"] + "." +
                      goods_export.loc[goods_export["类型"] == "stock", "交易所"]})
market = veltrum.Market.from_frames(goods=goods_export, bars=bars_export, reports=reports,
                                    boards=board, path=OUT / "own.db")
print(market)
print(market.boards()[["path", "goods"]].to_string(index=False))

# %% 3. Settings in Python's words, checked without a run
settings = veltrum.settings(
    beginDate="2017-01-03", board="内地股市\\沪深A股", switchPeriod="monthly",
    positionCount=10, fixedEquityPct=70, fixedIncomeRatePct=3,
    valueIndicators=[
        {"indicatorName": "市盈率", "lowBound": 0, "highBound": 40, "order": "ascending",
         "topCount": 30},
        {"indicatorName": "每股净资产", "lowBound": 0, "highBound": 1e6, "order": "descending",
         "topCount": 10},
    ])
veltrum.validate(settings, market)

# %% 4. The run, pandas-native
result = veltrum.backtest(settings, market)
returns, benchmark = result.returns, result.benchmark_returns
print(f"sharpe {result.metrics['sharpe']:.3f}, max drawdown {result.max_drawdown:.2%}, "
      f"from {result.metrics['firstDate']:%Y-%m-%d}")
print(result.positions.iloc[-1].loc[lambda p: p > 0].round(0).to_string())
print(result.trades.tail(5).to_string(index=False))

# %% 5. A chart: the run against its benchmark (and the report page with all of them)
import matplotlib  # noqa: E402

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

fig, ax = plt.subplots(figsize=(9, 4))
(1 + returns).cumprod().plot(ax=ax, label="run")
(1 + benchmark).cumprod().plot(ax=ax, label=benchmark.name)
ax.set_title("growth of 1")
ax.legend()
fig.savefig(OUT / "growth.png", dpi=100, bbox_inches="tight")
result.to_html(OUT / "report.html")
print(f"chart: {OUT / 'growth.png'}, report: {OUT / 'report.html'}")

# %% 6. Walk-forward-ready: daily returns of a few variants side by side
variants = {}
for positions in (5, 10, 15):
    variant = dict(settings, positionCount=positions)
    variant["valueIndicators"] = [dict(row) for row in settings["valueIndicators"]]
    variant["valueIndicators"][-1]["topCount"] = positions
    variants[f"{positions} positions"] = veltrum.backtest(variant, market, reports=False).returns
panel = pd.DataFrame(variants)
panel.to_pickle(OUT / "returns.pkl")


def sharpe(r):
    return r.mean() / r.std() * np.sqrt(252) if len(r) > 1 and r.std() > 0 else np.nan


# Each year, the variant with the best Sharpe over the year before, held for the year.
chosen, out_of_sample = [], []
for year in sorted(set(panel.index.year))[1:]:
    best = panel[panel.index.year == year - 1].apply(sharpe).idxmax()
    chosen.append((year, best))
    out_of_sample.append(panel.loc[panel.index.year == year, best])
walk = pd.concat(out_of_sample)
print("walk-forward picks:", ", ".join(f"{year}: {name}" for year, name in chosen))
print(f"walk-forward sharpe {sharpe(walk):.3f} over {len(walk)} days")
