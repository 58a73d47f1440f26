"""veltrum.Market: a loaded market, its goods list and day bars."""

import os

import pandas as pd

from veltrum import _veltrum
from veltrum.dates import NEVER, to_datetime, to_yyyymmdd


class Market:
    """A whole market held in memory: goods with their day bars, reports,
    boards. Open a store file, generate a sample market or import a folder
    of CSV files (docs/csv-import.md)."""

    def __init__(self, native):
        # Made by the class methods below.
        self._native = native

    @classmethod
    def open(cls, path):
        """The market in a store file (``veltrum-terminal generate`` or
        ``import`` writes them)."""
        return cls(_veltrum.Market.open(os.fspath(path)))

    @classmethod
    def generate(cls, path=None, *, stocks=300, start=20150105, end=20251231, seed=1):
        """The deterministic sample market of ``veltrum-terminal generate``
        with the same options; written to the store file path when given
        (which a cluster's workers then open)."""
        args = _veltrum.GenerateArgs()
        args.stocks = stocks
        args.start = to_yyyymmdd(start)
        args.end = to_yyyymmdd(end)
        args.seed = seed
        return cls(_veltrum.Market.generate(args, os.fspath(path) if path else ""))

    @classmethod
    def import_csv(cls, folder, path=None):
        """The market in a folder of CSV files, all or nothing; written to
        the store file path when given."""
        return cls(_veltrum.Market.import_csv(os.fspath(folder),
                                              os.fspath(path) if path else ""))

    @property
    def path(self):
        """The store file of the market, or None when it is only in memory."""
        return self._native.path

    def save(self, path):
        """Writes the market to a store file, which becomes its path."""
        self._native.save(os.fspath(path))

    def goods(self):
        """One row per goods: code ("SHHQ600000"), market, short_code, name,
        kind (stock, index, fund, board_index), first_date and last_date of
        its bars, bars (their count), delist_date (NaT when listed)."""
        columns = self._native.goods_columns()
        for name in ("first_date", "last_date"):
            columns[name] = to_datetime(columns[name])
        columns["delist_date"] = to_datetime(columns["delist_date"], missing=(NEVER,))
        return pd.DataFrame(columns)

    def bars(self, code):
        """The day bars of a goods ("SHHQ600000" or "600000.SH"): date,
        open, high, low, close, volume, amount."""
        columns = self._native.bar_columns(code)
        columns["date"] = to_datetime(columns["date"])
        return pd.DataFrame(columns)

    def __repr__(self):
        where = self.path or "in memory"
        return f"<veltrum.Market {where}>"
