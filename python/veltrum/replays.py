"""Replaying a broker's trade statement (交割单) on a market: the account's
time-weighted index, its money-weighted return, its funds and holdings
reports, the figures of a back-test and the fee check against the A-share
rulebook, as pandas tables."""

import json
import os

import pandas as pd

from veltrum import _veltrum


class ReplayError(ValueError):
    """A statement that cannot be replayed: the message names the file and
    line ("<file>:<line>: reason"), as the command line's."""


def _dates(column):
    return pd.to_datetime(pd.Series(column, dtype="int64").astype(str), format="%Y%m%d")


class ReplayResult:
    """The account replayed from its statement."""

    def __init__(self, document):
        data = json.loads(document)
        days = pd.DataFrame(data["days"], columns=["date", "value", "equity"])
        days["date"] = _dates(days["date"])
        #: The account's index from 1000 (time-weighted: deposits and
        #: withdrawals do not move it) and its value in yuan, by day.
        self.index = days
        funds = pd.DataFrame(data["funds"], columns=["date", "equity", "market_value", "cash",
                                                     "fixed_income", "total"])
        funds["date"] = _dates(funds["date"])
        #: The funds report's rows.
        self.funds = funds
        holdings = pd.DataFrame(data["holdings"], columns=["date", "code", "name", "shares",
                                                           "market_value"])
        holdings["date"] = _dates(holdings["date"])
        #: The holdings at each day's close.
        self.holdings = holdings
        #: Every fee that differs from the rules, to the fen.
        self.fee_differences = pd.DataFrame(
            data["feeDifferences"],
            columns=["line", "date", "code", "fee", "expected", "charged", "message"])
        #: The figures of backtest --json for the account's index.
        self.metrics = data["metrics"]
        self.money_weighted_return = data["moneyWeightedReturn"]
        self.time_weighted_return = (float(days["value"].iloc[-1]) / 1000 - 1) if len(days) else None
        self.deposits = data["deposits"]
        #: Corporate actions taken from the store, balance differences.
        self.notes = data["notes"]
        self.commissions_checked = data["commissionsChecked"]
        trading = dict(data["trading"])
        trips = pd.DataFrame(trading.pop("roundTrips"),
                             columns=["code", "bought", "sold", "shares", "profit", "days"])
        for column in ("bought", "sold"):
            trips[column] = _dates(trips[column])
        #: Each sale matched first-in first-out with the buys it closes.
        self.round_trips = trips
        #: Fees by kind, traded amounts, turnover per year, win rate and
        #: holding days of the round trips.
        self.trading = trading

    def __repr__(self):
        return (f"<veltrum.ReplayResult {len(self.index)} days, "
                f"{len(self.fee_differences)} fee difference(s)>")


def replay(statement, market, *, cash=0.0, mapping=None, commission_rate=None,
           commission_min=None, to=None, benchmark="SHHQ000001"):
    """Replays the statement (a CSV file's path) on the market.
    cash: money in the account before its first row (yuan).
    mapping: a mapping file for another layout (see the guide).
    commission_rate (percent) and commission_min (yuan): the account's
    commission; without either, commissions are not checked.
    to: the last day replayed (yyyymmdd; default the market's last day)."""
    try:
        document = _veltrum.replay(market._native, os.fspath(statement),
                                   os.fspath(mapping) if mapping is not None else "", float(cash),
                                   None if commission_rate is None else float(commission_rate),
                                   None if commission_min is None else float(commission_min),
                                   int(to or 0), benchmark)
    except _veltrum.ReplayFailure as failure:
        raise ReplayError(str(failure)) from None
    return ReplayResult(document)
