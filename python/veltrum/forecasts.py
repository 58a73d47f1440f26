"""veltrum.forecast: simulated futures of a back-test as pandas tables.

A stationary block bootstrap of the run's daily equity returns (or the
benchmark's), the fixed income at the run's rate and the run's rebalancing
rules at sleeve level; docs/guide/forecast.md explains the model and what it
cannot know."""

import json
import math

import pandas as pd

from veltrum import _veltrum
from veltrum.dates import to_yyyymmdd

DAYS_PER_YEAR = 252
PERCENTILES = (5, 25, 50, 75, 95)


class Forecast:
    """The futures of one or more equity shares.

    bands: a row per share and future trading day (day 1 is the first day
    after the run): share, day, years, p5, p25, p50, p75, p95 (index values).
    summary: a row per share: the annual return's and the maximum
    drawdown's percentiles and mean, the end index's percentiles, and the
    probabilities of ending below the start, of a drawdown beyond 10/20/30 %
    and of staying under a peak for more than 1/2/3 years.
    document: the JSON document `veltrum-terminal forecast --json` writes."""

    def __init__(self, document):
        self.document = document
        self.days = document["days"]
        self.paths = document["paths"]
        self.seed = document["seed"]
        self.block_length = document["blockLength"]
        self.block_rule = document["blockRule"]
        self.start_value = document["startValue"]
        self.rules = document["rules"]

    @property
    def bands(self):
        frames = []
        for share in self.document["shares"]:
            table = pd.DataFrame({f"p{p}": share["bands"][f"p{p}"] for p in PERCENTILES})
            table.insert(0, "years", (table.index + 1) / DAYS_PER_YEAR)
            table.insert(0, "day", table.index + 1)
            table.insert(0, "share", share["equityShare"])
            frames.append(table)
        return pd.concat(frames, ignore_index=True)

    @property
    def summary(self):
        rows = []
        for share in self.document["shares"]:
            row = {"share": share["equityShare"]}
            for name, key in (("annual_return", "annualReturn"), ("max_drawdown", "maxDrawdown"),
                              ("end_index", "endValue")):
                for p in PERCENTILES:
                    row[f"{name}_p{p}"] = _number(share[key][f"p{p}"])
                row[f"{name}_mean"] = _number(share[key]["mean"])
            row["p_end_below_start"] = share["probEndBelowStart"]
            for limit, value in share["probDrawdownBeyond"].items():
                row[f"p_drawdown_over_{limit}"] = value
            for years, value in share["probRecoveryLongerYears"].items():
                row[f"p_under_water_over_{years}y"] = value
            rows.append(row)
        return pd.DataFrame(rows)

    def __repr__(self):
        shares = ", ".join(f"{s['equityShare'] * 100:.0f} %" for s in self.document["shares"])
        return f"<veltrum.Forecast {self.paths} paths x {self.days} days, equity {shares}>"


def _number(value):
    return math.nan if value is None else value


def _date(value):
    return 0 if value is None else to_yyyymmdd(value)


def forecast_series(index_bytes, rules, *, market=None, benchmark="SHHQ000001", years=10, days=None,
                    paths=10000, seed=1, threads=0, block=0, shares=None, history="strategy",
                    scenario=None):
    """The forecast of a run's index records (the index file's bytes) under
    rules (a dict in the document's "rules" form). Raises ValueError for
    input the forecast refuses."""
    if days is None:
        days = max(1, round(years * DAYS_PER_YEAR))
    if history not in ("strategy", "benchmark"):
        raise ValueError('history must be "strategy" or "benchmark"')
    # Fractions when every share is at most 1, else percents.
    share_list = [] if shares is None else [float(s) for s in shares]
    if any(s > 1 for s in share_list):
        share_list = [s / 100 for s in share_list]
    scenario_from = scenario_to = 0
    if scenario is not None:
        if isinstance(scenario, int):
            scenario_from, scenario_to = scenario * 10000 + 101, scenario * 10000 + 1231
        else:
            scenario_from, scenario_to = _date(scenario[0]), _date(scenario[1])
    text = _veltrum.forecast(market._native if market is not None else None, index_bytes,
                             json.dumps(rules), benchmark, int(days), int(paths), int(seed),
                             int(threads), float(block), share_list, history == "benchmark",
                             scenario_from, scenario_to)
    return Forecast(json.loads(text))
