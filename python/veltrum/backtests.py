"""veltrum.backtest: one back-test on a loaded market, its outputs as
pandas tables."""

import json
import os

import numpy as np
import pandas as pd

from veltrum import _veltrum
from veltrum.dates import to_datetime
from veltrum.errors import RunError, SettingsError

# One record of the index file, field for field.
INDEX_RECORD = np.dtype([
    ("date", "<i4"), ("reserved", "<i4"), ("equity", "<f8"), ("fixed_income", "<f8"),
    ("open", "<f4"), ("high", "<f4"), ("low", "<f4"), ("close", "<f4"),
])
assert INDEX_RECORD.itemsize == 40


class BacktestResult:
    """What a run made: the custom index series, the two reports' rows, the
    analytics figures and the command line's summary."""

    def __init__(self, output):
        self._records = np.frombuffer(output["index"], dtype=INDEX_RECORD)
        self._holdings = output["holdings"]
        self._funds = output["funds"]
        self._summary = output["summary"]
        self.metrics = json.loads(output["metrics"])
        self.days = output["days"]
        self.fees_paid = output["fees_paid"]
        self._forecast_rules = json.loads(output["forecast_rules"])
        self._benchmark = output["benchmark"]
        self._market = None

    def index_records(self):
        """The series as the index file's records (``.tobytes()`` is the file)."""
        return self._records.copy()

    @property
    def index(self):
        """One row per simulated day: date, value (the index, float64 from
        the single-precision figure the file holds), equity and
        fixed_income in yuan."""
        records = self._records
        return pd.DataFrame({
            "date": to_datetime(records["date"]),
            "value": records["close"].astype(np.float64),
            "equity": records["equity"],
            "fixed_income": records["fixed_income"],
        })

    @property
    def funds(self):
        """The funds report's rows: date, equity, market_value, cash,
        fixed_income, total (yuan)."""
        return _table(self._funds)

    @property
    def holdings(self):
        """The holdings report's rows: a row per holding on each day the
        holdings changed: date, code, name, shares, market_value (yuan)."""
        return _table(self._holdings)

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


def _table(columns):
    table = pd.DataFrame(columns)
    table["date"] = to_datetime(table["date"].to_numpy())
    return table


def backtest(settings, market, *, benchmark=None, risk_free=None):
    """Runs one back-test on the market. settings: a dict in the settings
    file's form (examples/README.md) or the path of a settings file.
    benchmark (a goods code) and risk_free (an annual fraction) are the
    command line's --benchmark and --risk-free for the metrics. Raises
    SettingsError for a setting the rules refuse and RunError for a run that
    cannot start; Ctrl-C stops the run at its next day."""
    options = (benchmark or "", risk_free)
    if isinstance(settings, dict):
        text = json.dumps(settings, ensure_ascii=False)
        output = _veltrum.backtest(market._native, text, None, *options, "")
    elif isinstance(settings, (str, os.PathLike)):
        output = _veltrum.backtest(market._native, None, os.fspath(settings), *options,
                                   os.path.basename(os.fspath(settings)))
    else:
        raise TypeError("settings must be a dict or the path of a settings file")
    if output["refused"]:
        raise SettingsError(output["message"], output["field"])
    if not output["finished"]:
        raise RunError(output["failure"] or "the run ended early")
    result = BacktestResult(output)
    result._market = market  # for a forecast drawn from the benchmark's days
    return result
