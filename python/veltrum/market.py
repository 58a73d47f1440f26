"""veltrum.Market: a loaded market, its goods list, day bars, boards and
indicators, and markets made from pandas DataFrames."""

import numbers
import os

import pandas as pd

from veltrum import _veltrum
from veltrum.dates import NEVER, to_datetime, to_yyyymmdd

# The indicators a value-indicator row may name: the CSV import's column
# alias, the unit the value is in and what it means. The units are those
# of the usual financial-indicator exports (docs/guide/real-data.md);
# the terminal stores the values as given.
INDICATORS = [
    ("净资产收益率", "roe", "%", "net profit ÷ net assets (return on equity) of the report period"),
    ("资产负债率", "debt_to_assets", "%", "total liabilities ÷ total assets"),
    ("净利润率", "netprofit_margin", "%", "net profit ÷ revenue"),
    ("应收帐款", "accounts_receiv", "yuan", "accounts receivable at the end of the period"),
    ("主营业务收入", "revenue", "yuan", "main business revenue of the period (year to date)"),
    ("市盈率", "eps_annual", "times",
     "close ÷ annual earnings per share; the report column holds the annual EPS (yuan/share), "
     "the ratio follows each day's close"),
    ("市净率", "bps_pb", "times",
     "close ÷ net assets per share; the report column holds the net assets per share "
     "(yuan/share), the ratio follows each day's close"),
    ("每股净值", "bps", "yuan/share", "net assets per share"),
    ("每股收益", "eps", "yuan/share", "earnings per share of the period (year to date)"),
    ("每股资本公积金", "capital_rese_ps", "yuan/share", "capital reserve per share"),
    ("流动比率", "current_ratio", "times", "current assets ÷ current liabilities"),
    ("速动比率", "quick_ratio", "times", "(current assets - inventories) ÷ current liabilities"),
    ("应收帐款周转率", "ar_turn", "times", "revenue ÷ average accounts receivable"),
    ("存货周转率", "inv_turn", "times", "cost of sales ÷ average inventories"),
    ("总资产周转率", "assets_turn", "times", "revenue ÷ average total assets"),
    ("总资产增长率", "assets_yoy", "%", "total assets against a year before"),
    ("净资产增长率", "equity_yoy", "%", "net assets against a year before"),
    ("净利润增长率", "netprofit_yoy", "%", "net profit against the same period a year before"),
    ("主营业务增长率", "or_yoy", "%", "revenue against the same period a year before"),
    ("毛利润率", "grossprofit_margin", "%", "(revenue - cost of sales) ÷ revenue"),
    ("总股本", "total_share", "shares", "total shares"),
    ("流通股本", "float_share", "shares", "shares in free float"),
]
DERIVED_INDICATOR = ("应收账款占主营收入", "", "fraction",
                     "应收帐款 ÷ 主营业务收入 of the same report (the module's derived indicator)")


def _check_int(name, value):
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__} {value!r}")
    return int(value)


def _path_or_empty(name, path):
    if path is None:
        return ""
    if not isinstance(path, (str, os.PathLike)):
        raise TypeError(f"{name} must be a path, not {type(path).__name__}")
    return os.fspath(path)


def _reopen(path):
    """A pickled market, on the process that unpickles it: the store at its
    path, opened once per process (see veltrum.cluster.worker_market)."""
    from veltrum.cluster import worker_market
    return worker_market(path)


class Market:
    """A whole market held in memory: goods with their day bars, reports,
    boards. Open a store file, generate a sample market, import a folder of
    CSV files (docs/csv-import.md) or give DataFrames (from_frames).

    A market saved in a store file pickles as its path: the process that
    unpickles it (a Dask worker) opens the store once and keeps it."""

    def __init__(self, native):
        # Made by the class methods below.
        self._native = native
        self._goods = None

    @classmethod
    def open(cls, path):
        """The market in a store file (``veltrum-terminal generate`` or
        ``import`` writes them)."""
        return cls(_veltrum.Market.open(_path_or_empty("path", path)))

    @classmethod
    def generate(cls, path=None, *, stocks=300, start=20150105, end=20251231, seed=1):
        """The deterministic sample market of ``veltrum-terminal generate``
        with the same options; written to the store file path when given
        (which a cluster's workers then open)."""
        args = _veltrum.GenerateArgs()
        args.stocks = _check_int("stocks", stocks)
        args.start = to_yyyymmdd(start)
        args.end = to_yyyymmdd(end)
        args.seed = _check_int("seed", seed)
        return cls(_veltrum.Market.generate(args, _path_or_empty("path", path)))

    @classmethod
    def import_csv(cls, folder, path=None):
        """The market in a folder of CSV files, all or nothing; written to
        the store file path when given."""
        return cls(_veltrum.Market.import_csv(_path_or_empty("folder", folder),
                                              _path_or_empty("path", path)))

    @classmethod
    def from_frames(cls, goods, bars, reports=None, boards=None, actions=None, *,
                    names=None, board_history=None, path=None):
        """A market from pandas DataFrames, with the CSV import's columns,
        checks and messages (docs/csv-import.md; header aliases such as
        日期/开盘/收盘 and codes as "000001.SZ", "sz000001" or "000001" with an
        exchange column work here as well): goods (goods.csv), bars
        (daily.csv, as traded: 不复权), reports (reports.csv), boards
        (boards.csv), actions (actions.csv: dividends, bonus and rights
        issues), names (namechange.csv), board_history (board_history.csv).
        A refused row raises MarketError naming the frame and its row.
        Written to the store file path when given."""
        from veltrum.frames import market_from_frames
        native = market_from_frames(goods=goods, bars=bars, reports=reports, boards=boards,
                                    actions=actions, names=names, board_history=board_history,
                                    path=_path_or_empty("path", path))
        return cls(native)

    @property
    def path(self):
        """The store file of the market, or None when it is only in memory."""
        return self._native.path

    def save(self, path):
        """Writes the market to a store file, which becomes its path."""
        self._native.save(_path_or_empty("path", path))

    def goods(self):
        """One row per goods: code ("SHHQ600000"), market, short_code, name,
        kind (stock, index, fund, board_index), first_date and last_date of
        its bars, bars (their count), delist_date (NaT when listed)."""
        if self._goods is None:
            columns = self._native.goods_columns()
            for name in ("first_date", "last_date"):
                columns[name] = to_datetime(columns[name])
            columns["delist_date"] = to_datetime(columns["delist_date"], missing=(NEVER,))
            self._goods = pd.DataFrame(columns)
        return self._goods.copy()

    def code(self, code):
        """The full code of a code as users write it: "SHHQ600000",
        "600000.SH", "600000.XSHG", "sh600000", or a short code "600000" that only one goods
        has. KeyError when no goods has it; a short code two goods share
        ("000001": 上证指数 and 平安银行) names both."""
        if not isinstance(code, str):
            raise TypeError(f"code must be text, not {type(code).__name__}")
        if self._goods is None:
            self.goods()
        codes = getattr(self, "_codes", None)
        if codes is None:
            codes = self._codes = set(self._goods["code"])
        text = code.strip()
        if text in codes:
            return text
        upper = text.upper()
        if "." in upper:
            short, _, exchange = upper.partition(".")
            exchange = {"XSHG": "SH", "XSHE": "SZ"}.get(exchange, exchange)
            candidates = [{"SH": "SHHQ", "SZ": "SZHQ", "BR": "BR01"}.get(exchange, "?") + short]
        elif upper[:2] in ("SH", "SZ") and len(upper) == 8:
            candidates = [upper[:2] + "HQ" + upper[2:]]
        else:
            goods = self._goods
            candidates = list(goods.loc[goods["short_code"] == upper, "code"])
            if len(candidates) > 1:
                raise KeyError(f"the short code {code} names {len(candidates)} goods: "
                               f"{', '.join(candidates)}; give the full code")
        for candidate in candidates:
            if candidate in codes:
                return candidate
        raise KeyError(f"no goods {code} in the market")

    def bars(self, code):
        """The day bars of a goods (any form ``code`` takes): date, open,
        high, low, close, volume, amount."""
        columns = self._native.bar_columns(self.code(code))
        columns["date"] = to_datetime(columns["date"])
        return pd.DataFrame(columns)

    def boards(self):
        """One row per board, in market order: path (what a settings'
        "board" names, "内地股市\\沪深A股"), group, name, goods (the count)
        and codes (the full codes of its goods, in board order)."""
        columns = self._native.board_columns()
        codes = columns.pop("goods")
        table = pd.DataFrame(columns, columns=["path", "group", "name"])
        table["goods"] = [len(c) for c in codes]
        table["codes"] = codes
        return table

    def indicators(self):
        """Every indicator a value-indicator row may name: name (as the
        settings give it), alias (the CSV import's column), unit, meaning,
        other_names (spellings the Python settings accept too)."""
        from veltrum.setting_values import INDICATOR_ALIASES
        rows = [row for row in INDICATORS if row[0] in _veltrum.indicator_names]
        rows.append(DERIVED_INDICATOR)
        table = pd.DataFrame(rows, columns=["name", "alias", "unit", "meaning"])
        table["other_names"] = [
            ", ".join(k for k, v in INDICATOR_ALIASES.items()
                      if v == name and k != alias) for name, alias in
            zip(table["name"], table["alias"])]
        return table

    def __reduce__(self):
        if self.path is None:
            raise TypeError("a market only in memory cannot be pickled: save it to a store "
                            "file first (market.save(path)); it then pickles as its path")
        return (_reopen, (self.path,))

    def __repr__(self):
        where = self.path or "in memory"
        return f"<veltrum.Market {where}>"
