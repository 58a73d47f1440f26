"""veltrum.backtest: one back-test on a loaded market, its outputs as
pandas tables and series on the run's days."""

import html
import json
import math
import numbers
import os

import numpy as np
import pandas as pd

from veltrum import _veltrum
from veltrum.dates import to_datetime, to_timestamp
from veltrum.errors import RunError, SettingsError
from veltrum.progress import progress_callback
from veltrum.setting_values import _native_settings

# One record of the index file, field for field.
INDEX_RECORD = np.dtype([
    ("date", "<i4"), ("reserved", "<i4"), ("equity", "<f8"), ("fixed_income", "<f8"),
    ("open", "<f4"), ("high", "<f4"), ("low", "<f4"), ("close", "<f4"),
])
assert INDEX_RECORD.itemsize == 40

# The custom index stands at this value before the first day.
INDEX_BASE = 1000.0

# Metric keys holding a yyyymmdd date, and those holding a month or year.
_DATE_KEYS = {"firstDate", "lastDate", "peakDate", "troughDate", "recoveryDate",
              "lastSwitchDate"}


class BacktestResult:
    """What a run made: the custom index series, the two reports' rows, the
    analytics figures and the command line's summary, as pandas objects on
    the run's days."""

    def __init__(self, output, market):
        self._records = np.frombuffer(output["index"], dtype=INDEX_RECORD)
        self._reports = output["reports"]
        self._holdings = output["holdings"]
        self._funds = output["funds"]
        self._summary = output["summary"]
        self._report = output["report"]
        self._market = market
        self._returns = output["daily_returns"]
        self._benchmark_index = output["benchmark_index"]
        self._underwater = output["underwater"]
        # The figures are read when first asked for: a sweep of backtest()
        # calls may never look at most of them.
        self._metrics_text = output["metrics"]
        self._figures = None
        self._metrics = None
        self.days = output["days"]
        self.fees_paid = output["fees_paid"]
        self._ashare = output["ashare"]
        self._fills = output["fills"]
        self._forecast_rules = json.loads(output["forecast_rules"])
        self._benchmark = output["benchmark"]

    @property
    def _json(self):
        if self._figures is None:
            self._figures = json.loads(self._metrics_text)
        return self._figures

    @property
    def metrics(self):
        """Every figure of ``backtest --json`` (docs/run-report.md) in a
        dict, dates as pandas Timestamps (months and years as Periods, None
        where a figure has no date), None where a figure has no value; the
        stocks of longestHeld and lastSwitchHoldings by full code, with
        short_code beside."""
        if self._metrics is None:
            self._metrics = _pandas_metrics(self._json)
            # Stocks by their full codes, as everywhere in the package.
            full = dict(zip(self._holdings["short_code"], self._holdings["code"]))
            for key in ("longestHeld", "lastSwitchHoldings"):
                for stock in self._metrics.get(key) or []:
                    stock["short_code"] = stock["code"]
                    stock["code"] = full.get(stock["code"], stock["code"])
        return self._metrics

    def index_records(self):
        """The series as the index file's records (``.tobytes()`` is the file)."""
        return self._records.copy()

    @property
    def dates(self):
        """The run's days as a DatetimeIndex named "date"."""
        return pd.DatetimeIndex(to_datetime(self._records["date"]), name="date")

    @property
    def index(self):
        """One row per simulated day on a DatetimeIndex: value (the index,
        float64 from the single-precision figure the file holds; it stands
        at 1000 before the first day), equity and fixed_income in yuan."""
        records = self._records
        return pd.DataFrame({
            "value": records["close"].astype(np.float64),
            "equity": records["equity"],
            "fixed_income": records["fixed_income"],
        }, index=self.dates)

    @property
    def returns(self):
        """Daily returns (float64) on a DatetimeIndex, the first day against
        the base of 1000: the r(t) every figure of ``metrics`` is made of."""
        return pd.Series(self._returns, index=self.dates, name="returns", dtype=np.float64)

    @property
    def benchmark_returns(self):
        """The benchmark's daily returns on the run's days, the first from
        its close on the first day (so 0), a day without a bar at its last
        close, as the figures take them; None without a benchmark series."""
        if len(self._benchmark_index) == 0:
            return None
        level = np.concatenate([[INDEX_BASE], self._benchmark_index])
        return pd.Series(level[1:] / level[:-1] - 1, index=self.dates,
                         name=self.metrics.get("benchmarkCode") or "benchmark")

    @property
    def drawdown(self):
        """value / running peak - 1 on each day (0 or negative; the base of
        1000 counts as the first peak)."""
        return pd.Series(self._underwater, index=self.dates, name="drawdown")

    @property
    def max_drawdown(self):
        """The deepest fall as a negative fraction, the sign other Python
        libraries give it; ``metrics["maxDrawdown"]["depth"]`` is the same
        fall as a positive depth, as the command line reports it."""
        return -float(self._json["maxDrawdown"]["depth"])

    @property
    def funds(self):
        """The funds report's rows on a DatetimeIndex: equity, market_value,
        cash, fixed_income, total (yuan)."""
        return _table(self._kept(self._funds)).set_index("date")

    @property
    def holdings(self):
        """The holdings report's rows, a row per stock held at each day's
        close: date, code (full, "SZHQ000001"), short_code, name, shares,
        market_value (yuan)."""
        columns = self._kept(self._holdings)
        key = columns["key"]
        texts = {name: np.array(columns[name], dtype=object)[key]
                 for name in ("code", "short_code", "name")}
        return pd.DataFrame({"date": to_datetime(columns["date"]), **texts,
                             "shares": columns["shares"],
                             "market_value": columns["market_value"]})

    @property
    def positions(self):
        """Wide: a row per day, a column of market value (yuan) per stock
        held on any day (full codes), and "cash": the rest of the total
        assets (free cash, the budgets of empty positions and the
        fixed-income part), so that each row sums to the funds' total."""
        holdings = self.holdings
        wide = holdings.pivot_table(index="date", columns="code", values="market_value",
                                    aggfunc="sum")
        wide = wide.reindex(self.dates).fillna(0.0)
        wide.columns.name = None
        total = self.funds["total"].reindex(self.dates)
        wide["cash"] = total - wide.sum(axis=1)
        return wide

    @property
    def trades(self):
        """The orders the run made. In the A-share mode ("rules": "ashare")
        its fill log, a row per order, refusal and money moved, in the order
        they happened: date, code, short_code, name, side ("buy", "sell",
        "refused", "money_in", "money_out", and the corporate actions'
        rows), shares (signed: bought positive), price (the price traded
        at), amount (shares × price), commission, stamp_duty,
        transfer_fee, net (money in + or out -, fees included), cash_after
        (the free cash after the row, to the fen) and note (a refusal's
        reason). Without the mode, worked out from the holdings day to day:
        date, code, short_code, name (on the day), side, shares, price (the
        day's close, at which the run trades, as the export gave it) and
        amount (fees not included)."""
        if self._ashare:
            return self._fill_log()
        holdings = self.holdings
        dates = self.dates
        shares = holdings.pivot_table(index="date", columns="code", values="shares",
                                      aggfunc="sum").reindex(dates).fillna(0)
        change = shares.diff()
        change.iloc[0] = shares.iloc[0]
        moves = change.stack()
        moves = moves[moves != 0]
        table = pd.DataFrame({"date": moves.index.get_level_values(0),
                              "code": moves.index.get_level_values(1),
                              "shares": moves.to_numpy().astype(np.int64)})
        # The name a stock had on the day, or on the day before for one sold out.
        name_at = dict(zip(zip(holdings["date"], holdings["code"]), holdings["name"]))
        before = dict(zip(dates[1:], dates[:-1]))
        table["name"] = [name_at.get((d, c), name_at.get((before.get(d), c), ""))
                         for d, c in zip(table["date"], table["code"])]
        table["short_code"] = table["code"].map(
            dict(zip(holdings["code"], holdings["short_code"])))
        table["side"] = np.where(table["shares"] > 0, "buy", "sell")
        table["price"] = np.nan
        for code, rows in table.groupby("code").groups.items():
            table.loc[rows, "price"] = self._closes_on(code, table.loc[rows, "date"])
        table["amount"] = table["shares"] * table["price"]
        return table[["date", "code", "short_code", "name", "side", "shares", "price",
                      "amount"]].reset_index(drop=True)

    def _fill_log(self):
        f = self._fills
        words = {"moneyIn": "money_in", "moneyOut": "money_out", "bonusShares": "bonus_shares"}
        side = np.array([words.get(k, k) for k in f["kind"]], dtype=object)
        shares = np.array(f["shares"], dtype=np.int64)
        price = np.array(f["price"], dtype=np.float64)
        signed = np.where(side == "sell", -shares, shares)
        table = pd.DataFrame({
            "date": to_datetime(np.array(f["date"], dtype=np.int32)),
            "code": np.array(f["code"], dtype=object),
            "short_code": np.array([c[-6:] for c in f["code"]], dtype=object),
            "name": np.array(f["name"], dtype=object),
            "side": side,
            "shares": signed,
            "price": price,
            "amount": np.where(np.isin(side, ["buy", "sell"]), signed * price, 0.0),
        })
        for column in ("commission", "stamp_duty", "transfer_fee", "net", "cash_after"):
            table[column] = np.array(f[column], dtype=np.float64)
        table["note"] = np.array(f["note"], dtype=object)
        return table

    def _closes_on(self, code, dates):
        """The stock's close on or before each date: the stored single-
        precision figure as its shortest decimal (3.52, not 3.5199999809)."""
        bars = self._market.bars(code)
        at = bars["date"].searchsorted(dates.to_numpy(), side="right") - 1
        closes = bars["close"].to_numpy().astype(np.float32)
        return [float(repr(closes[i])) if i >= 0 else math.nan for i in at]

    def _kept(self, columns):
        if not self._reports:
            raise RunError("the run was made with reports=False: its holdings, funds, "
                           "positions and trades were not kept")
        return columns

    def metrics_json(self):
        """The figures exactly as ``backtest --json`` writes them (dates as
        yyyymmdd integers)."""
        return json.loads(json.dumps(self._json))

    def __getstate__(self):
        # A result pickles (from a Dask worker, say) with its report page
        # made: the data the page is made of stays with the run.
        state = dict(self.__dict__)
        state["_page"] = self.to_html()
        state["_report"] = None
        state.pop("_closes", None)
        return state

    def to_html(self, path=None):
        """The run's HTML report page (the command line's ``--html``), as
        text, or written to path."""
        page = self._report.html() if self._report is not None else self._page
        if path is not None:
            with open(os.fspath(path), "w", encoding="utf-8") as out:
                out.write(page)
        return page

    def _repr_html_(self):
        page = html.escape(self.to_html(), quote=True)
        return (f'<iframe srcdoc="{page}" style="width:100%;height:900px;border:0" '
                f'sandbox="allow-scripts"></iframe>')

    def summary(self):
        """The summary and key figures the command line prints after a run."""
        return self._summary

    def forecast(self, years=10, *, days=None, paths=10000, seed=1, shares=None, block=0,
                 history="strategy", scenario=None, threads=0, rules=None):
        """Simulated futures of this run (veltrum.forecasts.Forecast, whose
        bands and summary are DataFrames), as `veltrum-terminal forecast`
        makes them: years (or days) ahead, paths, seed; shares: equity shares
        to compare (fractions or percents; default the run's); block: the
        mean block length in days (0: Politis-White); history "benchmark"
        draws the benchmark's days; scenario: a year or a (from, to) pair
        of dates every path replays first; rules: a dict overriding the
        run's rebalancing rules (keys as Forecast.rules)."""
        from veltrum.forecasts import forecast_series
        merged = dict(self._forecast_rules, **(rules or {}))
        return forecast_series(self._records.tobytes(), merged, market=self._market,
                               benchmark=self._benchmark, years=years, days=days, paths=paths,
                               seed=seed, threads=threads, block=block, shares=shares,
                               history=history, scenario=scenario)

    def __repr__(self):
        return f"<veltrum.BacktestResult {self.days} days>"


def _pandas_metrics(figures):
    """The JSON figures with their dates as Timestamps, months and years as
    Periods and None for a date that has none."""
    def convert(key, value, period=None):
        if isinstance(value, dict):
            inner = period or ("M" if key in ("bestMonth", "worstMonth") else
                               "Y" if key in ("bestYear", "worstYear") else None)
            return {k: convert(k, v, inner) for k, v in value.items()}
        if isinstance(value, list):
            inner = "M" if key == "months" else "Y" if key == "years" else None
            return [convert(key, v, inner) if isinstance(v, dict) else v for v in value]
        if key in ("date", "period") and period is not None:
            return None if not value else pd.Period(str(value), freq=period)
        if key in _DATE_KEYS or key == "date":
            return to_timestamp(value)
        return value
    return {k: convert(k, v) for k, v in figures.items()}


def _table(columns):
    table = pd.DataFrame(columns)
    table["date"] = to_datetime(table["date"].to_numpy())
    return table


def check_risk_free(risk_free):
    """risk_free as the float the figures take: an annual fraction 0..1."""
    if risk_free is None:
        return None
    if isinstance(risk_free, (bool, np.bool_)) or not isinstance(risk_free, numbers.Real):
        raise TypeError(f"risk_free must be a number (an annual fraction, 0.03 for 3 %), "
                        f"not {type(risk_free).__name__}")
    rate = float(risk_free)
    if not (0.0 <= rate <= 1.0):
        raise SettingsError(f'field "risk_free": {risk_free!r} is not an annual fraction from 0 '
                            f'to 1 (0.03 for 3 %)', "risk_free")
    return rate


def backtest(settings, market, *, benchmark=None, risk_free=None, reports=True, progress=None):
    """Runs one back-test on the market. settings: a dict in the settings
    file's form (examples/README.md; veltrum.settings() makes one) or the
    path of a settings file. benchmark (a goods code) and risk_free (an
    annual fraction, 0.03 for 3 %) are the command line's --benchmark and
    --risk-free for the metrics. reports=False skips the holdings and funds
    reports (and the figures and tables made of them) for a run that costs
    what a sweep's run costs. progress: True shows a tqdm bar (tqdm
    installed) or a line on sys.stderr, a callable is called as
    progress(days done, days) on this thread. Raises SettingsError for a
    setting the rules refuse and RunError for a run that cannot start;
    Ctrl-C stops the run at its next day."""
    from veltrum.market import Market
    if not isinstance(market, Market):
        raise TypeError(f"market must be a veltrum.Market, not {type(market).__name__}")
    if benchmark is not None and not isinstance(benchmark, str):
        raise TypeError(f"benchmark must be a goods code (text), not {type(benchmark).__name__}")
    rate = check_risk_free(risk_free)
    text, path = _native_settings(settings)
    title = os.path.basename(path) if path else ""
    with progress_callback(progress, 0, "backtest", unit="days") as report:
        output = _veltrum.backtest(market._native, text, path, benchmark or "", rate, title,
                                   bool(reports), report)
    if output["refused"]:
        raise SettingsError(output["message"], output["field"])
    if not output["finished"]:
        raise RunError(output["failure"] or "the run ended early")
    return BacktestResult(output, market)
