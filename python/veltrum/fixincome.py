"""The optimal fixed-income ladder for a liquidity need, as the liquidity
page's "创建最优配置" and ``veltrum-terminal fixincome optimise`` compute it.

    import veltrum
    plan = veltrum.optimise_ladder([{"amount": 30, "days": 100}])
    print(plan.split)

Amounts are in 万 (10 000 yuan), days count from today, probabilities and
yields are percents. The products are the five defaults of the page unless
``home`` names a home folder (its Quantor/External/FixCalc.dat) or
``products`` lists them.
"""

import dataclasses
import os

import pandas as pd

from veltrum import _veltrum
from veltrum._veltrum import NeedError
from veltrum.dates import to_yyyymmdd


@dataclasses.dataclass(frozen=True)
class LadderPlan:
    """The split and what it earns.

    split: one row per product (days, end_date, yield_pct, amount in 万);
    redemptions: the early redemptions planned for needs (need numbered
    from 1, product_days, amount in 万, loss in yuan as the liquidity page
    computes it for the need's day); annual_yield: yuan a year at the
    products' yields; expected_loss: the losses weighted by each need's
    probability."""

    split: pd.DataFrame
    redemptions: pd.DataFrame
    annual_yield: float
    expected_loss: float

    @property
    def net_yield(self):
        return self.annual_yield - self.expected_loss


def default_products(today=None):
    """The page's five default products, dated from today (or ``today``)."""
    return _veltrum.default_fix_products(_day(today))


def _day(today):
    return _veltrum.today_ymd() if today is None else to_yyyymmdd(today)


def _need_rows(needs):
    rows = []
    for i, need in enumerate(needs):
        if isinstance(need, dict):
            unknown = set(need) - {"amount", "days", "probability"}
            if unknown:
                raise NeedError(f"need {i + 1}: unknown field {sorted(unknown)[0]!r}")
            amount, days = need["amount"], need["days"]
            probability = need.get("probability", 100)
        else:
            amount, days, *rest = need
            probability = rest[0] if rest else 100
        if int(days) != days:
            raise NeedError(f"need {i + 1}: days must be a whole number")
        rows.append((float(amount), int(days), float(probability)))
    return rows


def optimise_ladder(needs=(), *, need_file=None, max_redeem=None, total=None, products=None,
                    home=None, today=None):
    """The split of ``total`` (default: the products' own total) over the
    products that earns most a year less the expected early-redemption
    losses, every need covered by its day and at most ``max_redeem`` 万
    (default 0) redeemed early.

    needs: rows {"amount": 万, "days": n, "probability": percent (default
    100)} or tuples (amount, days[, probability]); or ``need_file``, the
    command line's need file. Raises NeedError with the reason when the
    need is refused or cannot be met."""
    day = _day(today)
    if need_file is not None:
        if needs:
            raise TypeError("give needs or need_file, not both")
        read = _veltrum.read_need_file(os.fspath(need_file))
        rows = list(read["needs"])
        if max_redeem is None:
            max_redeem = read["max_redeem"]
        if total is None:
            total = read["total"]
    else:
        rows = _need_rows(needs)
    if products is not None and home is not None:
        raise TypeError("give products or home, not both")
    if products is None:
        products = (_veltrum.home_fix_products(os.fspath(home), day) if home is not None
                    else _veltrum.default_fix_products(day))
    elif isinstance(products, pd.DataFrame):
        products = products.to_dict("records")
    products = [dict(p) for p in products]
    if total is None:
        total = sum(p["amount"] for p in products)
    plan = _veltrum.optimise_ladder(products, rows, float(max_redeem or 0), float(total), day)

    split = pd.DataFrame({
        "days": [p["days"] for p in products],
        "end_date": [p.get("end_date", 0) for p in products],
        "yield_pct": [p["yield_pct"] for p in products],
        "amount": plan["amounts"],
    })
    redemptions = pd.DataFrame({
        "need": [r["need"] + 1 for r in plan["redemptions"]],
        "product_days": [products[r["product"]]["days"] for r in plan["redemptions"]],
        "amount": [r["amount"] for r in plan["redemptions"]],
        "loss": [r["loss"] for r in plan["redemptions"]],
    })
    return LadderPlan(split, redemptions, plan["annual_yield"], plan["expected_loss"])


__all__ = ["LadderPlan", "NeedError", "default_products", "optimise_ladder"]
