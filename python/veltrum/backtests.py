"""veltrum.backtest: one back-test on a loaded market, its outputs as
pandas tables."""

import io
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

# The reports' columns, in their order.
HOLDINGS_COLUMNS = ["date", "code", "name", "shares", "market_value"]
FUNDS_COLUMNS = ["date", "equity", "market_value", "cash", "fixed_income", "total"]


def _report_table(data, columns, text_columns=()):
    """A report's rows (GBK text with a header line) as a DataFrame."""
    table = pd.read_csv(io.BytesIO(data), encoding="gbk", header=0, names=columns,
                        dtype={name: str for name in text_columns}, keep_default_na=False)
    table["date"] = to_datetime(table["date"].to_numpy(dtype=np.int64))
    return table


class BacktestResult:
    """What a run made: the custom index series, the two reports' rows and
    the command line's summary."""

    def __init__(self, output):
        self._records = np.frombuffer(output["index"], dtype=INDEX_RECORD)
        self._holdings = output["holdings"]
        self._funds = output["funds"]
        self._summary = output["summary"]
        self.days = output["days"]
        self.fees_paid = output["fees_paid"]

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
        return _report_table(self._funds, FUNDS_COLUMNS)

    @property
    def holdings(self):
        """The holdings report's rows: a row per holding on each day the
        holdings changed: date, code, name, shares, market_value (yuan)."""
        return _report_table(self._holdings, HOLDINGS_COLUMNS, text_columns=("code", "name"))

    def summary(self):
        """The summary the command line prints after a run."""
        return self._summary

    def __repr__(self):
        return f"<veltrum.BacktestResult {self.days} days>"


def settings_text(settings):
    """A settings dict as the settings file's JSON text."""
    return json.dumps(settings, ensure_ascii=False)


def backtest(settings, market):
    """Runs one back-test on the market. settings: a dict in the settings
    file's form (examples/README.md) or the path of a settings file. Raises
    SettingsError for a setting the rules refuse and RunError for a run that
    cannot start; Ctrl-C stops the run at its next day."""
    if isinstance(settings, dict):
        output = _veltrum.backtest(market._native, settings_text(settings), None)
    elif isinstance(settings, (str, os.PathLike)):
        output = _veltrum.backtest(market._native, None, os.fspath(settings))
    else:
        raise TypeError("settings must be a dict or the path of a settings file")
    if output["refused"]:
        raise SettingsError(output["message"], output["field"])
    if not output["finished"]:
        raise RunError(output["failure"] or "the run ended early")
    return BacktestResult(output)
