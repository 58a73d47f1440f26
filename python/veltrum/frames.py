"""Markets from pandas DataFrames. Each frame is written as the CSV file of
its kind into a temporary folder and read by the CSV import itself, so a
frame passes exactly the checks a file passes and a refusal carries the
import's message, with the frame and row in place of the file and line."""

import re
import tempfile
from pathlib import Path

import numpy as np
import pandas as pd

from veltrum import _veltrum

# Frame argument -> the import's file.
FILES = {"goods": "goods.csv", "bars": "daily.csv", "names": "namechange.csv",
         "reports": "reports.csv", "boards": "boards.csv", "board_history": "board_history.csv",
         "actions": "actions.csv"}


def _csv_frame(name, frame):
    if isinstance(frame, pd.Series):
        frame = frame.to_frame()
    if not isinstance(frame, pd.DataFrame):
        raise TypeError(f"{name} must be a pandas DataFrame, not {type(frame).__name__}")
    table = frame
    if not isinstance(table.index, pd.RangeIndex) or any(n is not None for n in table.index.names):
        # A date or code index (bars.set_index("date")) is a column of the file.
        table = table.reset_index()
    table = table.copy()
    for column in table.columns:
        values = table[column]
        if pd.api.types.is_datetime64_any_dtype(values):
            table[column] = values.dt.strftime("%Y%m%d").where(values.notna(), "")
        elif values.dtype == object:
            table[column] = values.map(_cell)
    return table


def _cell(value):
    if value is None or (isinstance(value, float) and np.isnan(value)):
        return ""
    if isinstance(value, pd.Timestamp):
        return value.strftime("%Y%m%d")
    if hasattr(value, "isoformat") and hasattr(value, "year"):  # datetime.date
        return f"{value.year:04d}{value.month:02d}{value.day:02d}"
    return value


def write_frames(folder, frames):
    """Writes each frame given (name -> DataFrame) as its CSV file; floats
    keep every digit, so the import reads the values the frame holds."""
    for name, frame in frames.items():
        if frame is None:
            continue
        table = _csv_frame(name, frame)
        table.to_csv(Path(folder) / FILES[name], index=False, encoding="utf-8", na_rep="",
                     lineterminator="\n")


def _frame_message(message, frames):
    """The import's "file:line: reason" with the frame and its row."""
    by_file = {file: name for name, file in FILES.items()}

    def replace(found):
        name = by_file.get(found.group(1))
        if name is None:
            return found.group(0)
        line = found.group(2)
        if line is None:
            return f"{name}: "
        row = int(line) - 2
        frame = frames.get(name)
        label = ""
        if frame is not None and 0 <= row < len(frame) and not isinstance(frame.index,
                                                                          pd.RangeIndex):
            label = f" (index {frame.index[row]!r})"
        return f"{name} row {row}{label}: " if row >= 0 else f"{name} header: "

    return re.sub(r"(?:[^\s:]*/)?([a-z_]+\.csv)(?::(\d+))?: ", replace, message)


def market_from_frames(path="", **frames):
    """The native market of the frames, through the CSV import."""
    with tempfile.TemporaryDirectory(prefix="veltrum-frames-") as folder:
        write_frames(folder, frames)
        try:
            return _veltrum.Market.import_csv(folder, path)
        except _veltrum.MarketError as refused:
            message = _frame_message(str(refused).replace(folder, "").replace("//", "/"), frames)
            raise _veltrum.MarketError(message) from None
