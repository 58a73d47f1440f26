"""Dates between the engine (yyyymmdd integers) and pandas (datetime64)."""

import datetime

import numpy as np
import pandas as pd

# The engine's "no delisting" date.
NEVER = 99991231


def to_datetime(yyyymmdd, missing=()):
    """datetime64[ns] values of yyyymmdd integers; the values in missing
    (and 0) become NaT."""
    days = np.asarray(yyyymmdd, dtype=np.int64)
    absent = days == 0
    for value in missing:
        absent |= days == value
    safe = np.where(absent, 19700101, days)
    parts = pd.DataFrame({"year": safe // 10000, "month": safe // 100 % 100,
                          "day": safe % 100})
    out = pd.to_datetime(parts) if len(safe) else pd.Series([], dtype="datetime64[ns]")
    out[absent] = pd.NaT
    return pd.DatetimeIndex(out).values


def to_yyyymmdd(value):
    """The yyyymmdd integer of an int (already yyyymmdd), a "yyyymmdd" or
    "yyyy-mm-dd" text, a date, a datetime or a pandas Timestamp."""
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"not a date: {value!r}")
    if value is pd.NaT or (isinstance(value, np.datetime64) and np.isnat(value)):
        raise ValueError("not a date: NaT")
    if isinstance(value, (int, np.integer)):
        return int(value)
    if isinstance(value, str):
        text = value.strip()
        try:
            stamp = datetime.datetime.strptime(text, "%Y-%m-%d" if "-" in text else "%Y%m%d")
        except ValueError:
            raise ValueError(f"not a date: {value!r} (yyyymmdd or yyyy-mm-dd)") from None
        return stamp.year * 10000 + stamp.month * 100 + stamp.day
    if isinstance(value, (datetime.date, pd.Timestamp, np.datetime64)):
        stamp = pd.Timestamp(value)
        return stamp.year * 10000 + stamp.month * 100 + stamp.day
    raise TypeError(f"not a date: {value!r}")


def to_timestamp(yyyymmdd):
    """The pandas Timestamp of a yyyymmdd integer; None for 0 or None (a
    date a figure does not have)."""
    if not yyyymmdd:
        return None
    value = int(yyyymmdd)
    return pd.Timestamp(year=value // 10000, month=value // 100 % 100, day=value % 100)
