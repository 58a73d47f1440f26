"""Settings from Python: a settings dict (or keyword arguments) made into
the settings file's JSON, with numpy and pandas values, dates in any common
form and English words for every option value accepted, and every problem
raised with the field it concerns. The rules themselves stay the command
line's (``validate`` runs them without a run)."""

import datetime
import json
import math
import numbers
import os
import re

import numpy as np
import pandas as pd

from veltrum import _veltrum
from veltrum.dates import to_yyyymmdd
from veltrum.errors import SettingsError

# What a new main dialog shows (examples/README.md); beginDate, board and
# valueIndicators have no default.
DEFAULTS = {
    "totalCapitalWan": 100, "configMode": "固定基准", "positionCount": 20,
    "fixedEquityPct": 70, "targetIndex": "SHHQ000001", "upEquityPct": 70, "midEquityPct": 50,
    "downEquityPct": 30, "selectMethod": "仅价值选股", "ma10AboveMa240": False,
    "ma10AboveMa60": False, "switchPeriod": "日", "customSwitchDays": 10,
    "switchOnConstituentChange": False, "limitPriceRule": False, "addOnlyIfSelected": False,
    "equityFeePct": 0.1, "fixedIncomeRatePct": 0, "rebalance": "个股偏离均衡",
    "rebalancePeriod": "每日", "customRebalanceDays": 10, "periodicMinDeviationPct": 10,
    "totalDeviationPct": 10, "stockDeviationPct": 3, "writeHoldingsReport": False,
}

# English words for the option values, by field (lower case; "-", "_" and
# blanks are alike). The Chinese values themselves pass as they are.
OPTION_ALIASES = {
    "rules": {"a share": "ashare", "ashare": "ashare", "a股实盘规则": "ashare", "plain": "plain"},
    "fills": {"next open": "nextOpen", "nextopen": "nextOpen", "same close": "sameClose",
              "sameclose": "sameClose"},
    "configMode": {"fixed": "固定基准", "varying": "变动基准", "dynamic": "变动基准"},
    "selectMethod": {"value": "仅价值选股", "value only": "仅价值选股",
                     "technical exclusion": "技术排除后价值选股",
                     "exclude then value": "技术排除后价值选股",
                     "technical enhancement": "价值选股后技术增强",
                     "value then enhance": "价值选股后技术增强"},
    "switchPeriod": {"daily": "日", "day": "日", "weekly": "周", "week": "周", "monthly": "月",
                     "month": "月", "quarterly": "季", "quarter": "季", "custom": "自定义"},
    "rebalancePeriod": {"daily": "每日", "day": "每日", "weekly": "每周", "week": "每周",
                        "monthly": "每月", "month": "每月", "quarterly": "每季",
                        "quarter": "每季", "custom": "每", "every n days": "每"},
    "order": {"ascending": "从小到大", "asc": "从小到大", "descending": "从大到小",
              "desc": "从大到小"},
}
# "rebalance" is a set of rules joined by "+", in any order.
_REBALANCE_WORDS = {"periodic": "定期均衡", "total": "总资产均衡", "stock": "个股偏离均衡"}
_REBALANCE_ORDER = ["定期均衡", "总资产均衡", "个股偏离均衡"]

# Other spellings of the indicators' names that users type, and the export
# names of the CSV import (docs/csv-import.md), mapped to the names the
# terminal knows. market.indicators() lists those with units.
INDICATOR_ALIASES = {
    "应收账款": "应收帐款", "应收账款周转率": "应收帐款周转率", "每股净资产": "每股净值",
    "每股公积金": "每股资本公积金", "主营收入": "主营业务收入", "营业收入": "主营业务收入",
    "主营业务收入增长率": "主营业务增长率", "营业收入增长率": "主营业务增长率",
    "销售毛利率": "毛利润率", "毛利率": "毛利润率", "销售净利率": "净利润率",
    "ROE": "净资产收益率", "PE": "市盈率", "PB": "市净率", "EPS": "每股收益", "BPS": "每股净值",
    "应收账款/主营收入": "应收账款占主营收入",
    "roe": "净资产收益率", "debt_to_assets": "资产负债率", "netprofit_margin": "净利润率",
    "accounts_receiv": "应收帐款", "revenue": "主营业务收入", "eps_annual": "市盈率",
    "bps_pb": "市净率", "bps": "每股净值", "eps": "每股收益", "capital_rese_ps": "每股资本公积金",
    "current_ratio": "流动比率", "quick_ratio": "速动比率", "ar_turn": "应收帐款周转率",
    "inv_turn": "存货周转率", "assets_turn": "总资产周转率", "assets_yoy": "总资产增长率",
    "equity_yoy": "净资产增长率", "netprofit_yoy": "净利润增长率", "or_yoy": "主营业务增长率",
    "grossprofit_margin": "毛利润率", "total_share": "总股本", "float_share": "流通股本",
}

_DATE_FIELDS = {"beginDate", "endDate"}
_TEXT_FIELDS = {"comment", "board", "targetIndex", "holdingsReportPath", "indicatorName"}


def _word(text):
    return re.sub(r"[\s_-]+", " ", text.strip().lower())


def _option(field, value):
    if field == "rebalance":
        parts = [_word(p) for p in value.split("+")]
        if parts and all(p in _REBALANCE_WORDS for p in parts):
            chosen = {_REBALANCE_WORDS[p] for p in parts}
            return "+".join(name for name in _REBALANCE_ORDER if name in chosen)
        if _word(value) == "all":
            return "+".join(_REBALANCE_ORDER)
        return value
    if field == "indicatorName":
        return INDICATOR_ALIASES.get(value.strip(), INDICATOR_ALIASES.get(value.strip().lower(),
                                                                           value))
    aliases = OPTION_ALIASES.get(field)
    if aliases:
        return aliases.get(_word(value), value)
    return value


def _plain(path, value):
    """The JSON value of one setting: numpy and pandas scalars made plain,
    option words made the settings' own; SettingsError or TypeError naming
    the field for what no JSON can hold."""
    field = path.rsplit(".", 1)[-1].split("[", 1)[0]
    if value is None or isinstance(value, (bool, np.bool_)):
        return None if value is None else bool(value)
    if field in _DATE_FIELDS and not isinstance(value, (int, np.integer)):
        if isinstance(value, float) and math.isnan(value):
            raise SettingsError(f'field "{path}": not a number (NaN)', path)
        try:
            return to_yyyymmdd(value)
        except (TypeError, ValueError) as refused:
            raise SettingsError(f'field "{path}": {refused}', path) from None
    if isinstance(value, (pd.Timestamp, datetime.date, np.datetime64)):
        raise TypeError(f'field "{path}": a date is only for beginDate and endDate, '
                        f'got {value!r}')
    if isinstance(value, numbers.Integral):
        return int(value)
    if isinstance(value, numbers.Real):
        number = float(value)
        if not math.isfinite(number):
            raise SettingsError(f'field "{path}": not a finite number ({number})', path)
        return number
    if isinstance(value, str):
        return _option(field, value)
    if isinstance(value, os.PathLike):
        return os.fspath(value)
    if isinstance(value, dict):
        return {str(k): _plain(f"{path}.{k}" if path else str(k), v) for k, v in value.items()}
    if isinstance(value, (list, tuple, np.ndarray, pd.Series, pd.Index)):
        return [_plain(f"{path}[{i}]", v) for i, v in enumerate(list(value))]
    raise TypeError(f'field "{path}": {type(value).__name__} {value!r} is not a settings value '
                    f"(a number, text, true/false, a list or a dict)")


def plain_settings(settings, *, grid=False):
    """The settings dict as the settings file's JSON holds it. A grid's axes
    keep their lists, each value read as its field's."""
    if not isinstance(settings, dict):
        raise TypeError(f"settings must be a dict (or the path of a settings file), "
                        f"not {type(settings).__name__}")
    out = {}
    for key, value in settings.items():
        key = str(key)
        if grid and key == "axes" and isinstance(value, dict):
            axes = {}
            for name, values in value.items():
                if isinstance(values, (list, tuple, np.ndarray, pd.Series, pd.Index)):
                    axes[str(name)] = [_plain(str(name), v) for v in list(values)]
                else:
                    axes[str(name)] = _plain(str(name), values)
            out[key] = axes
        elif grid and key == "runs" and isinstance(value, (list, tuple)):
            out[key] = [plain_settings(run) if isinstance(run, dict) else _plain("runs", run)
                        for run in value]
        else:
            out[key] = _plain(key, value)
    return out


def settings_text(settings, *, grid=False):
    """JSON text of the settings (a dict); NaN can never reach it."""
    return json.dumps(plain_settings(settings, grid=grid), ensure_ascii=False, allow_nan=False)


def settings(**fields):
    """A settings dict: the defaults a new main dialog shows (DEFAULTS),
    changed by the keyword arguments, which take the settings file's field
    names (examples/README.md) and any of the values ``backtest`` accepts:
    ``veltrum.settings(beginDate="2019-03-01", board="内地股市\\\\沪深A股",
    switchPeriod="monthly", valueIndicators=[...])``. beginDate, board and
    valueIndicators have no default."""
    out = dict(DEFAULTS)
    out.update(fields)
    plain_settings(out)  # each value's type and form checked now, by field
    return out


def field_of(message):
    """The field a command-line message names ('field "x": ...', 'axis "x": ...')."""
    found = re.match(r'(?:field|axis) "([^"]+)"', message)
    return found.group(1) if found else ""


def validate(settings, market):
    """Checks the settings (a dict or the path of a settings file) as a run
    would, the start date against the market's calendar included, without
    running. Raises SettingsError naming the field; returns None when they
    pass."""
    text, path = _native_settings(settings)
    refused = _veltrum.validate(market._native, text, path)
    if refused is not None:
        raise SettingsError(refused["message"], refused["field"])


def _native_settings(settings):
    """(JSON text, None) of a dict, (None, path) of a settings file."""
    if isinstance(settings, dict):
        return settings_text(settings), None
    if isinstance(settings, (str, os.PathLike)):
        return None, os.fspath(settings)
    raise TypeError(f"settings must be a dict or the path of a settings file, "
                    f"not {type(settings).__name__}")
