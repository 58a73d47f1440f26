#!/usr/bin/env python3
"""The user's guide (docs/guide/) kept true to the code.

The guide's worked examples are blocks between the lines

    <!-- 算例 NAME -->
    ...
    <!-- 算例结束 -->

whose text this script writes from a real run: it generates the sample
market, runs the guide's settings files (docs/guide/examples/*.json) and the
documented example (examples/backtest.json) with the built terminal, reads the
reports and the market store, and recomputes every number it prints from the
market's prices and indicators with the rules the guide explains (lots, fees,
budgets, single-stock top-ups, interest, the liquidity comparison). Where the
recomputation and the run's reports disagree the script stops: the guide's
explanation no longer describes what the engine does. It also checks that
every message the settings rules, the dialogs and the run can show is quoted
in the guide, so a new or reworded message cannot go unexplained.

    guide_examples.py --build DIR          check: every block as it would be
                                           written, every picture and link the
                                           guide names exists (exit 1 if not)
    guide_examples.py --build DIR --write  rewrite the blocks in place

With --python (the interpreter the package is built for) the Python recipe
(docs/guide/examples/recipe.py) is run too and its output checked; the
sanitizer build has no package and leaves those blocks unchecked.

The check is registered with CTest (tests/guide/); tools/guide-refresh.sh
rewrites the blocks and the pictures.
"""

import argparse
import bisect
import glob
import json
import math
import os
import re
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
from datetime import date

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The guide shows the command line's English lines (a zh_CN locale would
# print them in Chinese); UTF-8 stays for the module's own Chinese.
os.environ["LC_ALL"] = "C.UTF-8"
os.environ.pop("LANGUAGE", None)
GUIDE = os.path.join(ROOT, "docs", "guide")

INDICATORS = [
    "净资产收益率", "资产负债率", "净利润率", "应收帐款", "主营业务收入",
    "市盈率", "市净率", "每股净值", "每股收益", "每股资本公积金",
    "流动比率", "速动比率", "应收帐款周转率", "存货周转率", "总资产周转率",
    "总资产增长率", "净资产增长率", "净利润增长率", "主营业务增长率", "毛利润率",
    "总股本", "流通股本",
]
RATIO_FROM_CLOSE = (5, 6)  # 市盈率, 市净率: stored per share, served as close ÷ value


class Mismatch(Exception):
    """The recomputation disagrees with the run."""


def f32(x):
    """x rounded to single precision, as the engine keeps prices and products."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def money(x):
    """Yuan with two decimals and thousands separators."""
    return f"{x:,.2f}"


def expect(cond, what):
    if not cond:
        raise Mismatch(what)


# --------------------------------------------------------------------------
# The market store


class Market:
    def __init__(self, path):
        db = sqlite3.connect(path)
        self.goods = {}
        for gid, mkt, code, name, kind, delist in db.execute(
                "select id, market, short_code, name, kind, delist_date from goods"):
            self.goods[gid] = dict(id=gid, full=mkt + code, code=code, name=name, kind=kind,
                                   delist=delist, history=[])
        self.by_full = {g["full"]: g for g in self.goods.values()}
        for gid, seq, d, name in db.execute(
                "select goods_id, seq, date, name from name_history order by goods_id, seq"):
            self.goods[gid]["history"].append((d, name))
        for gid, count, dates, close in db.execute(
                "select goods_id, count, dates, close from bars"):
            g = self.goods[gid]
            g["dates"] = list(struct.unpack(f"<{count}i", dates))
            g["close"] = list(struct.unpack(f"<{count}f", close))
            g["pos"] = {d: i for i, d in enumerate(g["dates"])}
        for gid, count, data in db.execute("select goods_id, count, data from reports"):
            recs = []
            for k in range(count):
                rec = struct.unpack_from("<2i22f", data, k * 96)
                recs.append((rec[1], rec[2:]))  # publication date, values
            self.goods[gid]["reports"] = recs
        self.boards = {}
        groups = {}
        for bid, depth, name in db.execute("select board_id, depth, name from board_groups"):
            groups.setdefault(bid, []).append((depth, name))
        for bid, name in db.execute("select id, name from boards"):
            path = "\\".join(n for _, n in sorted(groups.get(bid, []))) + "\\" + name
            codes = [c for (c,) in db.execute(
                "select code from board_goods where board_id = ? order by seq", (bid,))]
            self.boards[path] = [self.by_full[c] for c in codes if c in self.by_full]
        self.calendar = self.by_full["SHHQ000001"]["dates"]
        db.close()

    @staticmethod
    def has_bar(g, d):
        return d in g.get("pos", {})

    @staticmethod
    def close(g, d):
        return g["close"][g["pos"][d]]

    @staticmethod
    def value_close(g, d):
        """The close a valuation uses: the last bar on or before d (a suspended
        stock keeps its last close)."""
        p = bisect.bisect_right(g["dates"], d) - 1
        return g["close"][p] if p >= 0 else 0.0

    @staticmethod
    def prev_close(g, d):
        p = g["pos"][d]
        return g["close"][p - 1] if p > 0 else 0.0

    @staticmethod
    def value(g, d, name):
        """The indicator as the terminal serves it on day d (the report in force)."""
        k = INDICATORS.index(name)
        current = None
        for pub, values in g.get("reports", []):
            if pub <= d:
                current = values
        if current is None:
            return 0.0
        v = current[k]
        if k in RATIO_FROM_CLOSE:
            c = Market.close(g, d)
            return f32(c / v) if v != 0.0 else 0.0
        return v

    @staticmethod
    def ma(g, d, n):
        """Moving average of n closes ending on d: a single-precision running sum."""
        p = g["pos"][d]
        s, k = 0.0, 0
        while k < n and p - k >= 0:
            s = f32(s + g["close"][p - k])
            k += 1
        return f32(s / k) if k else 0.0

    @staticmethod
    def name_on(g, d):
        name = g["name"]
        for when, old in g["history"]:
            if when >= d:
                name = old
        return name

    @staticmethod
    def is_st(g, d):
        return bool(g["history"]) and "ST" in Market.name_on(g, d)

    def limit_up(self, g, d):
        u = f32(1.05) if self.is_st(g, d) else f32(1.1)
        return self.close(g, d) - f32(f32(u * self.prev_close(g, d)) + f32(0.005)) > -0.01

    def limit_down(self, g, d):
        w = f32(0.95) if self.is_st(g, d) else f32(0.9)
        return self.close(g, d) - f32(f32(w * self.prev_close(g, d)) + f32(0.005)) <= 0.01


# --------------------------------------------------------------------------
# Runs and their reports


class Run:
    """One back-test of a settings file on the sample market."""

    def __init__(self, tools, home, market_path, settings_path, extra=()):
        self.settings_path = settings_path
        with open(settings_path, encoding="utf-8") as f:
            self.settings = json.load(f)
        out = subprocess.run(
            [tools.terminal, "--home", home, "--market", market_path,
             "--plugin", tools.module, "--headless",
             "backtest", "--settings", settings_path, *extra],
            capture_output=True, text=True, encoding="utf-8", errors="replace", check=False)
        if out.returncode != 0:
            raise Mismatch(f"{settings_path}: backtest exited {out.returncode}: {out.stderr[-400:]}")
        self.stdout = out.stdout.replace(home.rstrip("/") + "/", "build/sample/")
        ext = os.path.join(home, "Quantor", "External")
        self.pool_raw = open(os.path.join(ext, "Pool.csv"), "rb").read()
        self.funds_raw = open(os.path.join(ext, "900001资金状况.txt"), "rb").read()
        raw = open(os.path.join(ext, "AtvIdx900001.dat"), "rb").read()
        # 40-byte records: date, 0, equity, fixed income, the index four times.
        self.index = [struct.unpack_from("<ii2d4f", raw, k)[5] for k in range(0, len(raw), 40)]
        self.pool = {}
        for line in self.pool_raw.decode("gbk").splitlines()[1:]:
            d, code, name, shares, value = line.split(",")
            self.pool.setdefault(int(d), []).append(
                dict(code=code, name=name, shares=int(shares), value=float(value)))
        self.funds = {}
        self.days = []
        for line in self.funds_raw.decode("gbk").splitlines()[1:]:
            d, eq, mv, cash, fixed, total = line.split(",")
            self.funds[int(d)] = dict(equity=float(eq), market=float(mv), cash=float(cash),
                                      fixed=float(fixed), total=float(total))
            self.days.append(int(d))

    def condition(self):
        s = self.settings
        return dict(
            positions=s.get("positionCount", 20),
            capital=s.get("totalCapitalWan", 100) * 10000.0,
            equity_pct=s.get("fixedEquityPct", 70),
            method=s.get("selectMethod", "仅价值选股"),
            ma240=s.get("ma10AboveMa240", False), ma60=s.get("ma10AboveMa60", False),
            rows=s["valueIndicators"],
            fee_bp=int(f32(f32(f32(s.get("equityFeePct", 0.1)) / 100) * 10000 + 0.5)),
            rate=s.get("fixedIncomeRatePct", 0) / 100.0,
            stock_dev=s.get("stockDeviationPct", 3),
            rebalance={"个股偏离均衡": 2, "定期均衡+个股偏离均衡": 3, "总资产均衡+个股偏离均衡": 6,
                       "定期均衡+总资产均衡+个股偏离均衡": 7}[s.get("rebalance", "个股偏离均衡")],
            period=s.get("rebalancePeriod", "每日"),
            periodic_dev=s.get("periodicMinDeviationPct", 10),
            total_dev=s.get("totalDeviationPct", 10),
            limit_rule=s.get("limitPriceRule", False),
        )


def select(market, board, d, cond):
    """The engine's selection on day d; returns the ranked survivors with their values."""
    method = cond["method"]
    items = []
    counts = dict(board=len(board), bar=0, ma=0, rows=[])
    for g in board:
        if g["delist"] <= d or not market.has_bar(g, d):
            continue
        counts["bar"] += 1
        item = dict(g=g, values=[], ma10=0.0, ma60=0.0, ma240=0.0)
        if method != "仅价值选股":
            item["ma10"] = market.ma(g, d, 10)
            item["ma60"] = market.ma(g, d, 60)
            item["ma240"] = market.ma(g, d, 240)
        if method == "技术排除后价值选股" and failing_tech(item, cond):
            continue
        counts["ma"] += 1
        keep = True
        for row in cond["rows"]:
            v = market.value(g, d, row["indicatorName"])
            lo, hi = sorted((f32(row.get("lowBound", 0)), f32(row.get("highBound", 0))))
            if not (lo <= v <= hi):
                keep = False
                break
            item["values"].append(v)
        if keep:
            items.append(item)
    counts["ranged"] = len(items)
    stages = []
    for k, row in enumerate(cond["rows"]):
        asc = row.get("order", "从小到大") == "从小到大"
        # Stable, as the engine ranks: equal values keep their order.
        ranked = sorted(items, key=lambda it: it["values"][k] if asc else -it["values"][k])
        stages.append(ranked)
        items = ranked[:row["topCount"]]
    if method == "价值选股后技术增强":
        items = [it for it in items if not failing_tech(it, cond)]
    return items, stages, counts


def failing_tech(item, cond):
    return (cond["ma240"] and item["ma240"] >= item["ma10"]) or \
           (cond["ma60"] and item["ma60"] >= item["ma10"])


def trimmed_lots(t, shares):
    """The share count a trim keeps for a wanted count t: whole lots below or
    above t (at most the holding), or the lots below with the odd lot kept,
    whichever is nearest to t."""
    r = (t // 100) * 100
    up = min(r if t == r else r + 100, shares)
    o = r + shares % 100
    n = r
    if abs(r - t) > abs(up - t):
        n = up
    if abs(n - t) > abs(o - t):
        n = o
    return n


def balance_single(held, cash, P, b, f, stock_dev):
    """The single-stock rebalance: trims the holdings above their equal share by
    the threshold, then tops up the lightest. held: dicts with g, close, shares
    (changed in place), in slot order."""
    one_plus, one_minus = f32(1 + f), f32(1 - f)
    for h in held:
        h["value"] = float(f32(h["close"] * f32(h["shares"])))
    eq = sum(h["value"] for h in held) + cash + (P - len(held)) * b
    per = eq / P
    threshold = f32(f32(stock_dev) / 100.0)
    order = sorted(held, key=lambda h: -h["value"])  # stable, as the engine sorts
    for h in held:
        h["adjusted"] = False
    sold = 0.0
    trims = []
    for h in order:
        w = h["value"] / eq - 1.0 / P
        if w < threshold:
            break
        t = int(per / f32(one_plus * h["close"]))
        n = trimmed_lots(t, h["shares"])
        if n == 0 or n >= h["shares"]:
            continue
        qty = h["shares"] - n
        if qty % 100 not in (0, h["shares"] % 100):
            continue
        proceeds = float(f32(one_minus * f32(f32(qty) * h["close"])))
        trims.append(dict(g=h["g"], close=h["close"], before=h["shares"], n=n, t=t, w=w,
                          value=h["value"], proceeds=proceeds, per=per))
        h["shares"] = n
        h["adjusted"] = True
        sold += proceeds
    cash += sold
    topups = []
    spent = 0.0
    for h in reversed(order):
        if h["adjusted"] or cash < 1.0:
            break
        if 1.0 / P - h["value"] / eq < threshold and spent > sold:
            break
        t = int(per / f32(one_plus * h["close"]))
        r = (t // 100) * 100
        up = r if t == r else r + 100
        o1, o2 = r + h["shares"] % 100, up + h["shares"] % 100

        def dist(n, h=h):
            return abs(float(f32(f32(n) * h["close"])) - per)
        n = h["shares"]
        if dist(h["shares"]) > dist(o1):
            n = o1
        if dist(o1) > dist(o2):
            n = o2
        if n <= h["shares"]:
            continue
        cost = float(f32(f32(f32(n - h["shares"]) * h["close"]) * one_plus))
        step = dict(g=h["g"], close=h["close"], before=h["shares"], t=t, n=n, cost=cost,
                    cash_before=cash, per=per, dev=1.0 / P - h["value"] / eq)
        if cost > cash:
            lots = (int(cash / f32(one_plus * h["close"])) // 100) * 100
            if lots < 100:
                step["refused"] = True  # not even one lot: the holding stays
                topups.append(step)
                continue
            n = h["shares"] + lots
            cost = float(f32(f32(f32(lots) * h["close"]) * one_plus))
            step.update(n=n, cost=cost, cut=True)
        h["shares"] = n
        h["adjusted"] = True
        cash -= cost
        spent += cost
        step["cash_after"] = cash
        topups.append(step)
    return eq, per, trims, topups, cash


def first_day(market, run, board_path):
    """Day 1 of a run replayed: selection, the purchases into free positions and
    the single-stock rebalance; checked against the run's reports."""
    cond = run.condition()
    d = run.days[0]
    board = market.boards[board_path]
    targets, stages, counts = select(market, board, d, cond)
    P = cond["positions"]
    E = cond["equity_pct"] * cond["capital"] / 100.0
    b = E / P
    f = f32(cond["fee_bp"] / 10000.0)
    one_plus = f32(1 + f)
    cash = 0.0
    buys = []
    for it in targets:
        g = it["g"]
        c = market.close(g, d)
        if market.limit_up(g, d) or market.limit_down(g, d):
            buys.append(dict(g=g, close=c, skipped=True))
            continue
        available = cash + b
        unit = f32(one_plus * c)
        lots = int(available / unit / 100.0)
        if lots == 0:
            continue
        cost = f32(f32(lots * 100) * unit)
        buys.append(dict(g=g, close=c, available=available, unit=unit, lots=lots,
                         shares=lots * 100, cost=cost, cash_after=available - cost))
        cash = available - cost
    held = [x for x in buys if not x.get("skipped")]
    # Single-stock rebalance on the valuation of the trade step.
    eq, per, trims, topups, cash = balance_single(held, cash, P, b, f, cond["stock_dev"])
    expect(not trims, f"{run.settings_path}: day 1 trims a holding; the guide assumes none")
    # Settlement: each new position releases its budget and pays its shares.
    bought = sum(float(f32(f32(f32(h["shares"]) * h["close"]) * one_plus)) for h in held)
    settled_cash = len(held) * b - bought
    market_value = sum(float(f32(f32(h["shares"]) * h["close"])) for h in held)
    equity = market_value + (P - len(held)) * b + settled_cash
    fixed = cond["capital"] - E
    total = equity + fixed
    # The run's reports must say the same.
    rows = run.pool[d]
    expect([r["code"] for r in rows] == [h["g"]["code"] for h in held],
           f"{run.settings_path}: day 1 holdings {[r['code'] for r in rows]} "
           f"but the replay buys {[h['g']['code'] for h in held]}")
    expect([r["shares"] for r in rows] == [h["shares"] for h in held],
           f"{run.settings_path}: day 1 shares {[r['shares'] for r in rows]} "
           f"but the replay has {[h['shares'] for h in held]}")
    fr = run.funds[d]
    for key, mine in (("equity", equity), ("cash", settled_cash), ("fixed", fixed),
                      ("total", total)):
        expect(abs(fr[key] - mine) < 0.006,
               f"{run.settings_path}: day 1 {key} {fr[key]} but the replay has {mine:.4f}")
    return dict(d=d, cond=cond, targets=targets, stages=stages, counts=counts, E=E, b=b, f=f,
                buys=buys, held=held, eq=eq, per=per, topups=topups, cash=settled_cash,
                equity=equity, fixed=fixed, total=total, market_value=market_value)


def civil(d):
    return date(d // 10000, d // 100 % 100, d % 100)


def reduce_equity(held, cash, P, f, eq, fixed, dev, moves):
    """Money out of the equity part: the largest holdings are cut toward the
    equal share of the reduced equity until the amount is raised."""
    one_minus, one_plus = f32(1 - f), f32(1 + f)
    target = (fixed + eq) * dev
    per = (eq - target) / P
    raised = cash
    for h in sorted(held, key=lambda h: -h["value"]):
        if not raised < target:
            break
        t = int(per / f32(one_plus * h["close"]))
        n = trimmed_lots(t, h["shares"])
        if n == 0:
            continue
        qty = h["shares"] - n
        if qty % 100 not in (0, h["shares"] % 100):
            continue
        got = float(f32(one_minus * f32(f32(qty) * h["close"])))
        moves.append(dict(g=h["g"], before=h["shares"], n=n, close=h["close"], money=got,
                          per=per, t=t))
        h["shares"] = n
        raised += got
    return raised - target if raised >= target else 0.0


def increase_equity(held, cash, P, f, eq, fixed, dev, moves):
    """Money into the equity part: the smallest holdings are topped up toward
    the equal share of the increased equity while the money lasts."""
    one_plus = f32(1 + f)
    amount = abs(dev) * (fixed + eq)
    per = (amount + eq) / P
    spent = 0.0
    for h in sorted(held, key=lambda h: h["value"]):
        t = int(per / f32(one_plus * h["close"]))
        r = (t // 100) * 100
        up = r if t == r else r + 100
        o1, o2 = r + h["shares"] % 100, up + h["shares"] % 100
        n = o2 if abs(o1 - t) > abs(o2 - t) else o1
        cost = float(f32(f32(f32(n - h["shares"]) * h["close"]) * one_plus))
        if spent + cost > amount + cash:
            moves.append(dict(g=h["g"], before=h["shares"], n=n, close=h["close"], money=cost,
                              per=per, t=t, stopped=True, left=amount + cash - spent))
            break
        moves.append(dict(g=h["g"], before=h["shares"], n=n, close=h["close"], money=cost,
                          per=per, t=t))
        spent += cost
        h["shares"] = n
    return cash + amount - spent


def replay_day(market, run, d, board_path, switch):
    """A later day of a run replayed from the day before's reports: on a switch
    day the selection and the swaps, then the single-stock rebalance and the
    settlement; checked against the run's reports of the day."""
    cond = run.condition()
    P = cond["positions"]
    E = cond["equity_pct"] * cond["capital"] / 100.0
    b = E / P
    f = f32(cond["fee_bp"] / 10000.0)
    one_plus, one_minus = f32(1 + f), f32(1 - f)
    prev = run.days[run.days.index(d) - 1]
    by_code = {g["code"]: g for g in market.boards[board_path]}
    old = [dict(g=by_code[r["code"]], shares=r["shares"]) for r in run.pool[prev]]
    cash = run.funds[prev]["cash"]
    swaps = []
    held = [dict(g=h["g"], shares=h["shares"], close=market.value_close(h["g"], d), state=1,
                 bar=market.has_bar(h["g"], d)) for h in old]
    if switch:
        targets, _, _ = select(market, market.boards[board_path], d, cond)
        tcodes = [t["g"]["code"] for t in targets]
        sell = [h for h in held if h["g"]["code"] not in tcodes]
        buy = [t for t in targets if t["g"]["code"] not in {h["g"]["code"] for h in held}]
        expect(len(buy) <= len(sell), "the guide's switch example opens no new positions")
        for k, a in enumerate(sell):
            if k >= len(buy) or not a["bar"]:
                continue  # a suspended holding stays, and its replacement waits
            t = buy[k]["g"]
            ct = market.close(t, d)
            proceeds = cash + float(f32(f32(f32(a["shares"]) * a["close"]) * one_minus))
            lots = int(proceeds / f32(one_plus * ct) / 100.0)
            expect(lots > 0 and not cond["limit_rule"], "the guide's swap buys whole lots")
            cost = float(f32(f32(lots * 100) * f32(one_plus * ct)))
            swaps.append(dict(old=a["g"], old_shares=a["shares"], old_close=a["close"],
                              cash_before=cash, proceeds=proceeds, new=t, close=ct, lots=lots,
                              cost=cost, cash_after=proceeds - cost))
            cash = proceeds - cost
            a.update(g=t, shares=lots * 100, close=ct, state=2, old_shares=swaps[-1]["old_shares"],
                     old_close=swaps[-1]["old_close"])
    # Interest of the day, then the total-asset deviation.
    fixed = run.funds[prev]["fixed"]
    gap = (civil(d) - civil(prev)).days
    if cond["rate"] > 0:
        fixed = fixed + fixed * (math.pow(f32(1 + cond["rate"]), f32(gap / 365)) - 1)
    total = None
    due = cond["rebalance"] & 1 and (cond["period"] == "每日" or
                                     (cond["period"] == "每月" and d // 100 != prev // 100))
    expect(cond["period"] in ("每日", "每月"), "the guide's periodic examples are daily or monthly")
    if due or cond["rebalance"] & 4:
        threshold = f32(cond["periodic_dev"]) if due else f32(cond["total_dev"])
        if due and cond["rebalance"] & 4:
            threshold = min(f32(cond["total_dev"]), f32(cond["periodic_dev"]))
        for h in held:
            h["value"] = float(f32(h["close"] * f32(h["shares"])))
        eq0 = sum(h["value"] for h in held) + cash + (P - len(held)) * b
        dev = eq0 / (eq0 + fixed) - E / ((cond["capital"] - E) + E)
        total = dict(eq=eq0, fixed=fixed, dev=dev, threshold=threshold, due=due, x=0.0, moves=[])
        if abs(dev) > f32(threshold / 100.0):
            total["x"] = (eq0 + fixed) * dev
            moved = (fixed + eq0) * f32(dev)
            total["per"] = ((eq0 - moved) if dev > 0 else (abs(moved) + eq0)) / P
            if dev > 0:
                cash = reduce_equity(held, cash, P, f, eq0, fixed, f32(dev), total["moves"])
            else:
                cash = increase_equity(held, cash, P, f, eq0, fixed, f32(dev), total["moves"])
    eq, per, trims, topups, cash = balance_single(held, cash, P, b, f, cond["stock_dev"])
    # Settlement against the holdings of the day before, at today's closes.
    c = run.funds[prev]["cash"]
    bought = sold = 0.0
    for h, o in zip(held, old):
        if h["state"] == 2:
            sold += float(f32(f32(f32(h["old_shares"]) * h["old_close"]) * one_minus))
            bought += float(f32(f32(f32(h["shares"]) * h["close"]) * one_plus))
        elif h["shares"] > o["shares"]:
            bought += float(f32(f32(f32(h["shares"] - o["shares"]) * h["close"]) * one_plus))
        elif h["shares"] < o["shares"]:
            sold += float(f32(f32(f32(o["shares"] - h["shares"]) * h["close"]) * one_minus))
    settled = c + sold - bought
    x = total["x"] if total else 0.0
    if x > 0:
        if settled >= x:
            fixed, settled = fixed + x, settled - x
        else:
            fixed, settled = fixed + settled, 0.0
    elif x < 0:
        fixed, settled = fixed - abs(x), abs(x) + settled
    expect(abs(run.funds[d]["fixed"] - fixed) < 0.011,
           f"{run.settings_path}: {d} fixed income {run.funds[d]['fixed']} but the replay has {fixed:.4f}")
    rows = run.pool[d]
    expect([r["code"] for r in rows] == [h["g"]["code"] for h in held] and
           [r["shares"] for r in rows] == [h["shares"] for h in held],
           f"{run.settings_path}: {d} holdings {[(r['code'], r['shares']) for r in rows]} but "
           f"the replay has {[(h['g']['code'], h['shares']) for h in held]}")
    expect(abs(run.funds[d]["cash"] - settled) < 0.011,
           f"{run.settings_path}: {d} cash {run.funds[d]['cash']} but the replay has {settled:.4f}")
    return dict(d=d, prev=prev, cond=cond, held=held, old=old, swaps=swaps, trims=trims,
                topups=topups, eq=eq, per=per, cash=settled, f=f, prev_cash=c, total=total,
                fixed=fixed, E=E, b=b)


def ymd(d):
    return f"{d // 10000}-{d // 100 % 100:02d}-{d % 100:02d}"


def fmt_value(v):
    return f"{v:.2f}"


# --------------------------------------------------------------------------
# The blocks


def block_summary(run):
    lines = run.stdout.strip().splitlines()
    return "```\n" + "\n".join(lines) + "\n```"


def block_reports_head(run):
    pool = run.pool_raw.decode("gbk").splitlines()
    funds = run.funds_raw.decode("gbk").splitlines()
    out = ["`Pool.csv`（持仓报告）的前 4 行：", "", "```"]
    out += pool[:4]
    out += ["```", "", "`900001资金状况.txt`（资金报告）的前 3 行：", "", "```"]
    out += funds[:3]
    out += ["```"]
    d0 = run.days[0]
    fr = run.funds[d0]
    rows = run.pool[d0]
    mv = sum(r["value"] for r in rows)
    expect(abs(mv - fr["market"]) < 0.006 or len(rows) < run.condition()["positions"],
           "first day: 市值 is not the sum of the holdings")
    out += ["",
            f"第一天 {len(rows)} 只股票的市值之和是 {money(mv)} 元，就是资金报告的“市值”"
            f" {money(fr['market'])}；权益 = 市值 + 机动资金 = {money(fr['market'])} + "
            f"{money(fr['cash'])} = {money(fr['equity'])}；总资金 = 权益 + 固收 = "
            f"{money(fr['equity'])} + {money(fr['fixed'])} = {money(fr['total'])}。"]
    expect(abs(fr["market"] + fr["cash"] - fr["equity"]) < 0.011, "权益 ≠ 市值 + 机动资金")
    expect(abs(fr["equity"] + fr["fixed"] - fr["total"]) < 0.011, "总资金 ≠ 权益 + 固收")
    return "\n".join(out)


def stock_label(g):
    return f"{g['code']} {g['name']}"


def block_value_select(market, x):
    cond = x["cond"]
    d = x["d"]
    rows = cond["rows"]
    c = x["counts"]
    out = []
    r1, r2 = rows[0], rows[1]
    out.append(f"{ymd(d)}（回测第一天，也是第一个换股日），板块“沪深A股”有 {c['board']} 只股票，"
               f"当天有行情的 {c['bar']} 只；其中{r1['indicatorName']}在 {r1['lowBound']} 到 "
               f"{r1['highBound']} 之间、{r2['indicatorName']}在 {r2['lowBound']} 到 "
               f"{r2['highBound']} 之间的有 {c['ranged']} 只。")
    out.append("")
    first = x["stages"][0][:r1["topCount"]]
    kept = {id(it["g"]) for it in x["targets"]}
    out.append(f"第 1 行按{r1['indicatorName']}从小到大取前 {r1['topCount']} 只，第 2 行在这 "
               f"{r1['topCount']} 只里按{r2['indicatorName']}从大到小取前 {r2['topCount']} 只：")
    out.append("")
    out.append(f"| 股票 | 收盘价 | {r1['indicatorName']} | {r2['indicatorName']} | 入选 |")
    out.append("|---|---:|---:|---:|---|")
    for it in first:
        g = it["g"]
        out.append(f"| {stock_label(g)} | {market.close(g, d):.2f} | {fmt_value(it['values'][0])} |"
                   f" {fmt_value(it['values'][1])} | {'是' if id(g) in kept else ''} |")
    out.append("")
    out.append(purchases_text(x))
    return "\n".join(out)


def purchases_text(x):
    cond = x["cond"]
    P = cond["positions"]
    out = []
    out.append(f"买入：基准权益资产 = {cond['capital'] / 10000:g} 万 × {cond['equity_pct']:g}% = "
               f"{money(x['E'])} 元，每仓预算 = {money(x['E'])} ÷ {P} = {money(x['b'])} 元，"
               f"手续费 {cond['fee_bp'] / 100:g}%。每只股票按入选顺序用“上一只剩下的机动资金 + "
               f"一仓预算”买整手（1 手 = 100 股）：手数 = 可用资金 ÷ (收盘价 × {1 + x['f']:g}) ÷ 100，"
               f"去掉小数。")
    out.append("")
    out.append("| 顺序 | 股票 | 收盘价 | 可用资金 | 手数 | 花费 | 剩余机动资金 |")
    out.append("|---:|---|---:|---:|---:|---:|---:|")
    k = 0
    for b in x["buys"]:
        if b.get("skipped"):
            out.append(f"| | {stock_label(b['g'])} | {b['close']:.2f} | 涨停或跌停，不买 | | | |")
            continue
        k += 1
        out.append(f"| {k} | {stock_label(b['g'])} | {b['close']:.2f} | {money(b['available'])} |"
                   f" {b['lots']} | {money(b['cost'])} | {money(b['cash_after'])} |")
    out.append("")
    out.append(
        f"接着是个股偏离均衡：权益 = 持股市值 + 机动资金"
        + ("" if len(x["held"]) == P else " + 空仓的预算")
        + f" = {money(x['eq'])} 元，每仓应有 {money(x['eq'])} ÷ {P} = {money(x['per'])} 元。"
        "没有股票超过阈值，不减仓；再从市值最小的股票起，看补到最接近每仓应有金额的整手数要花多少钱：")
    out.append("")
    for t in x["topups"]:
        if t.get("refused"):
            out.append(f"- {stock_label(t['g'])}：{money(t['per'])} ÷ ({t['close']:.2f} × {1 + x['f']:g}) = "
                       f"{t['t']} 股，最接近的整手数是 {t['n']} 股，要再买 {t['n'] - t['before']} 股、花 "
                       f"{money(t['cost'])} 元，但机动资金只有 {money(t['cash_before'])} 元，一手也买不起，不补。")
        else:
            out.append(f"- {stock_label(t['g'])}：补到 {t['n']} 股，花 {money(t['cost'])} 元。")
    out.append("- 其余股票现有的股数已经最接近每仓应有的金额，不动。" if not any(
        not t.get("refused") for t in x["topups"]) else "- 之后补的钱超过了减仓所得（0），其余不再补。")
    out.append("")
    out.append(
        f"当天收盘后：机动资金 = {len(x['held'])} × {money(x['b'])} − 各股 股数 × 收盘价 × "
        f"{1 + x['f']:g} 之和 = {money(x['cash'])} 元；权益 = {money(x['equity'])}，固收 = "
        f"{money(x['fixed'])}，总资金 = {money(x['total'])}，指数 = 1000 × {money(x['total'])} ÷ "
        f"{money(x['cond']['capital'])} = {1000 * x['total'] / x['cond']['capital']:.2f}"
        f"（买入的手续费让指数从略低于 1000 开始）。")
    return "\n".join(out)


def block_tech(market, x, base, kind):
    """Methods 2 and 3 against method 1 on the same day."""
    d = x["d"]
    cond = x["cond"]
    out = []
    if kind == "exclude":
        c = x["counts"]
        out.append(f"同一天、同样的两行价值指标，再勾选“MA10大于 MA60”。先排除：有行情的 {c['bar']} 只里，"
                   f"MA10 不大于 MA60 的 {c['bar'] - c['ma']} 只先被去掉，剩下 {c['ma']} 只再按两行指标"
                   f"筛选（区间内的 {c['ranged']} 只）。结果：")
        out.append("")
        out.append("| 股票 | MA10 | MA60 | 市盈率 | 净资产收益率 |")
        out.append("|---|---:|---:|---:|---:|")
        for it in x["targets"]:
            g = it["g"]
            out.append(f"| {stock_label(g)} | {it['ma10']:.3f} | {it['ma60']:.3f} |"
                       f" {fmt_value(it['values'][0])} | {fmt_value(it['values'][1])} |")
        gone = [it for it in base["targets"]
                if it["g"]["code"] not in {t["g"]["code"] for t in x["targets"]}]
        if gone:
            out.append("")
            out.append("仅价值选股入选、这里没有入选的：" + "、".join(
                f"{stock_label(it['g'])}（MA10 {market.ma(it['g'], d, 10):.3f}，MA60 "
                f"{market.ma(it['g'], d, 60):.3f}"
                + ("，被排除" if market.ma(it["g"], d, 60) >= market.ma(it["g"], d, 10) else "，排名被挤出")
                + "）" for it in gone) + "。")
    else:
        out.append("同一天、同样的两行价值指标，勾选“MA10大于 MA60”，选“价值选股后技术增强”：先照仅价值选股"
                   f"选出 {cond['rows'][-1]['topCount']} 只，再去掉其中 MA10 不大于 MA60 的：")
        out.append("")
        out.append("| 股票 | MA10 | MA60 | 结果 |")
        out.append("|---|---:|---:|---|")
        kept = {t["g"]["code"] for t in x["targets"]}
        for it in base["targets"]:
            g = it["g"]
            m10, m60 = market.ma(g, d, 10), market.ma(g, d, 60)
            out.append(f"| {stock_label(g)} | {m10:.3f} | {m60:.3f} |"
                       f" {'保留' if g['code'] in kept else '去掉'} |")
        empty = cond["positions"] - len(x["held"])
        out.append("")
        out.append(f"只剩 {len(x['targets'])} 只，空缺不补：{empty} 个仓位空着，它们的预算 "
                   f"{empty} × {money(x['b'])} 元不买股票，但仍算在权益里（资金报告的“市值”含这部分）。"
                   f"当天资金报告：权益 {money(x['equity'])}，机动资金 {money(x['cash'])}。")
    return "\n".join(out)


def block_switch(market, run):
    """The first regular switch after day 1 that replaces a holding."""
    days = run.days
    board = run.settings["board"]
    prev = days[0]
    for d in days[1:]:
        if d // 100 != prev // 100 and \
                [r["code"] for r in run.pool[d]] != [r["code"] for r in run.pool[prev]]:
            break
        prev = d
    x = replay_day(market, run, d, board, switch=True)
    f1 = 1 + x["f"]
    out = [f"{ymd(d)} 是 {d // 100 % 100} 月的第一个交易日，“月”换股在这天重新选股（之前各月的第一个交易日"
           "选出的还是原来的股票）。前一天收盘后的持仓和这天的结果（持仓报告按仓位顺序）：", "",
           "| 仓位 | 换股前 | 股数 | 换股后 | 股数 |", "|---:|---|---:|---|---:|"]
    for k, (o, h) in enumerate(zip(x["old"], x["held"])):
        out.append(f"| {k + 1} | {stock_label(o['g'])} | {o['shares']} | {stock_label(h['g'])}"
                   f"{'（换入）' if h['state'] == 2 else ''} | {h['shares']} |")
    out.append("")
    for s in x["swaps"]:
        out.append(f"{stock_label(s['old'])} 不再入选，由新入选的 {stock_label(s['new'])} 在同一个仓位接替："
                   f"卖出所得 = {s['old_shares']} × {s['old_close']:.2f} × {1 - x['f']:g} = "
                   f"{money(s['proceeds'] - s['cash_before'])} 元，加上机动资金 {money(s['cash_before'])}"
                   f" 共 {money(s['proceeds'])} 元；买入 {money(s['proceeds'])} ÷ ({s['close']:.2f} × "
                   f"{f1:g}) ÷ 100 = {s['lots']} 手，花 {money(s['cost'])} 元，剩 "
                   f"{money(s['cash_after'])} 元。")
    moved = x["trims"] + [t for t in x["topups"] if not t.get("refused")]
    if moved:
        out.append("")
        out.append("随后的个股偏离均衡又调整了：" + "；".join(
            f"{stock_label(t['g'])} {t['before']} → {t['n']} 股" for t in moved) + "。")
    else:
        out.append("")
        why = ("剩下的机动资金不够给最轻的股票补一手" if any(t.get("refused") for t in x["topups"])
               else "各股的股数已经最接近每仓应有的金额")
        out.append(f"随后的个股偏离均衡这天没有调整任何股票（{why}）。")
    return "\n".join(out)


def block_trim(market, run):
    """The first day on which the single-stock rule trims a holding."""
    days = run.days
    board = run.settings["board"]
    for i in range(1, len(days)):
        p, d = days[i - 1], days[i]
        before = {r["code"]: r["shares"] for r in run.pool[p]}
        if d // 100 == p // 100 and any(r["code"] in before and r["shares"] < before[r["code"]]
                                        for r in run.pool[d]):
            break
    x = replay_day(market, run, d, board, switch=False)
    cond = x["cond"]
    P = cond["positions"]
    f1 = 1 + x["f"]
    expect(x["trims"], "the trim day trims nothing in the replay")
    t = x["trims"][0]
    out = [f"{ymd(d)}，不是换股日。按当天收盘价估值：权益 = 各股 股数 × 收盘价 + 机动资金 "
           f"{money(x['prev_cash'])} = {money(x['eq'])} 元，每仓应有 {money(x['eq'])} ÷ {P} = "
           f"{money(x['per'])} 元。", "",
           "| 股票 | 股数 | 收盘价 | 市值 | 占权益 | 个股偏离度 |", "|---|---:|---:|---:|---:|---:|"]
    for h, o in zip(x["held"], x["old"]):
        v = h["value"]
        out.append(f"| {stock_label(o['g'])} | {o['shares']} | {h['close']:.2f} | {money(v)} |"
                   f" {v / x['eq'] * 100:.2f}% | {(v / x['eq'] - 1 / P) * 100:+.2f}% |")
    out += ["", f"个股偏离度 = 市值 ÷ 权益 − 1/{P}。{stock_label(t['g'])} 的 {t['w'] * 100:.2f}% 不小于 "
            f"{cond['stock_dev']:g}%，减仓到最接近每仓应有金额的股数：{money(t['per'])} ÷ "
            f"({t['close']:.2f} × {f1:g}) = {t['t']} 股，取整手 {t['n']} 股，卖出 {t['before'] - t['n']}"
            f" 股，得 {money(t['proceeds'])} 元（已扣手续费）。"]
    for s in x["trims"][1:]:
        out.append(f"{stock_label(s['g'])} 也超过了，减到 {s['n']} 股。")
    done = [s for s in x["topups"] if not s.get("refused")]
    if done:
        out.append("")
        out.append("卖出的钱进入机动资金，再从市值最小的股票起加仓，直到补的钱超过卖出所得、且下一只的偏离不到阈值："
                   + "；".join(f"{stock_label(s['g'])} {s['before']} → {s['n']} 股（花 {money(s['cost'])}"
                              " 元" + ("，机动资金只够买这么多整手" if s.get("cut") else "") + "）"
                              for s in done) + "。")
    out.append("")
    out.append(f"当天收盘后机动资金 {money(x['cash'])} 元，和资金报告一致。")
    return "\n".join(out)


def block_total(market, run):
    """The first day on which the total-asset or the periodic rule moves money."""
    days = run.days
    board = run.settings["board"]
    cond = run.condition()
    expect(run.settings.get("switchPeriod") == "月", "the guide's rebalancing runs switch monthly")
    for i in range(1, len(days)):
        p, d = days[i - 1], days[i]
        if run.pool[d] and [r["code"] for r in run.pool[d]] == [r["code"] for r in run.pool[p]]:
            x = replay_day(market, run, d, board, switch=d // 100 != p // 100)
            if x["total"] and x["total"]["x"] != 0.0:
                break
    t = x["total"]
    # Before that day the fixed income only earned its interest.
    for k in range(1, days.index(d)):
        a, b = days[k - 1], days[k]
        fa = run.funds[a]["fixed"]
        grown = fa + fa * (math.pow(f32(1 + cond["rate"]), f32((civil(b) - civil(a)).days / 365)) - 1)
        expect(abs(run.funds[b]["fixed"] - grown) < 0.011,
               f"{run.settings_path}: money moved on {b}, before the guide's first transfer {d}")
    P = cond["positions"]
    share = cond["equity_pct"] / 100.0
    way = "从股票挪到固收" if t["x"] > 0 else "从固收挪到股票"
    out = [f"{ymd(d)}：按当天收盘价，权益 = {money(t['eq'])} 元（持股市值 + 机动资金），固收（含当天利息）= "
           f"{money(t['fixed'])} 元。", "",
           f"总资产偏离度 = {money(t['eq'])} ÷ ({money(t['eq'])} + {money(t['fixed'])}) − {share:g} = "
           f"{t['dev'] * 100:+.2f}%，绝对值超过了阈值 {t['threshold']:g}%"
           + ("（这天是本月第一个交易日，定期均衡要检查）" if t["due"] else "") + f"，要{way}的钱 = "
           f"({money(t['eq'])} + {money(t['fixed'])}) × {t['dev'] * 100:.2f}% = {money(abs(t['x']))} 元。"]
    if t["x"] > 0:
        per = t["per"]
        out += ["", f"减仓从市值最大的股票起，每只减到“（权益 − 要挪的钱）÷ {P}” = {money(per)} 元附近的整手数，"
                "先算上机动资金，凑够为止："]
    else:
        per = t["per"]
        out += ["", f"加仓从市值最小的股票起，每只加到“（权益 + 要挪的钱）÷ {P}” = {money(per)} 元附近的整手数，"
                "钱不够下一只时停下："]
    out.append("")
    for m in t["moves"]:
        verb = "卖出" if t["x"] > 0 else "买入"
        if m.get("stopped"):
            out.append(f"- {stock_label(m['g'])}：要从 {m['before']} 股补到 {m['n']} 股（收盘价 "
                       f"{m['close']:.2f}），需要 {money(m['money'])} 元，超过了还能用的 "
                       f"{money(m['left'])} 元，加仓到此停下（后面的股票也不再加）")
            continue
        out.append(f"- {stock_label(m['g'])}：{m['before']} → {m['n']} 股（收盘价 {m['close']:.2f}），"
                   f"{verb} {abs(m['before'] - m['n'])} 股，{money(m['money'])} 元")
    if t["x"] < 0:
        out.append("")
        out.append("没花掉的钱留作机动资金。")
    done = x["trims"] + [s for s in x["topups"] if not s.get("refused")]
    out += ["", ("随后照常做个股偏离均衡：" + "；".join(
        f"{stock_label(s['g'])} {s['before']} → {s['n']} 股" for s in done) + "。") if done
            else "随后照常做个股偏离均衡，这天没有调整。"]
    out += ["", f"当天收盘后固收 = {money(t['fixed'])} {'+' if t['x'] > 0 else '−'} "
            f"{money(abs(t['x']))} = {money(x['fixed'])} 元，机动资金 {money(x['cash'])} 元，都和资金报告一致。"
            + (f"这以前各月第一个交易日的偏离都不超过 {t['threshold']:g}%，其他日子不检查，什么都没挪。"
               if cond["rebalance"] == 3 else
               f"这以前权益一直在基准附近 ±{t['threshold']:g}% 以内，什么都没挪。")]
    return "\n".join(out)


def block_flat(run):
    """A run in which nothing is bought: the equity stays the benchmark equity."""
    cond = run.condition()
    E = cond["equity_pct"] * cond["capital"] / 100.0
    expect(all(not rows for rows in run.pool.values()), "flat.json buys a stock")
    expect(all(abs(f["equity"] - E) < 0.006 for f in run.funds.values()),
           "flat.json: the equity moves although nothing is held")
    first, last = run.days[0], run.days[-1]
    fl = run.funds[last]
    summary = [line for line in run.stdout.splitlines() if line.startswith(
        ("final index value:", "fees paid:", "selection:"))]
    return (f"每天的权益都是 {money(E)} 元（{cond['positions']} 个空仓位的预算），固收从 "
            f"{money(run.funds[first]['fixed'])} 元按年化 {cond['rate'] * 100:g}% 涨到 {ymd(last)} 的 "
            f"{money(fl['fixed'])} 元，最后的指数 = 1000 × ({money(E)} + {money(fl['fixed'])}) ÷ "
            f"{money(cond['capital'])} = {1000 * fl['total'] / cond['capital']:.2f}。摘要里的几行：\n\n"
            "```\n" + "\n".join(summary) + "\n```")


def block_sweep(tools, home, market_path, value_run):
    """The guide's grid swept; the row with value.json's own settings must be
    that run's figures."""
    out_dir = os.path.join(home, "sweep")
    grid = os.path.join(GUIDE, "examples", "sweep.json")
    out = subprocess.run([tools.terminal, "--home", home, "--market", market_path, "--plugin",
                          tools.module, "--headless", "sweep", "--grid", grid, "--out", out_dir],
                         capture_output=True, text=True, encoding="utf-8", errors="replace",
                         check=False)
    if out.returncode != 0:
        raise Mismatch(f"{grid}: sweep exited {out.returncode}: {out.stderr[-400:]}")
    rows = open(os.path.join(out_dir, "results.csv"), encoding="utf-8-sig").read().splitlines()
    header = rows[0].split(",")
    table = [dict(zip(header, r.split(","))) for r in rows[1:]]
    own = [r for r in table if r["positionCount"] == str(value_run.settings["positionCount"])
           and r["switchPeriod"] == value_run.settings["switchPeriod"]]
    expect(len(own) == 1, "the sweep has no row with value.json's settings")
    summary = dict(line.split(":", 1) for line in value_run.stdout.splitlines() if ":" in line)
    ret = float(summary["total return"].strip().rstrip(" %"))
    fees = float(summary["fees paid"].strip().split()[0])
    expect(abs(float(own[0]["return"]) * 100 - ret) < 0.006 and
           abs(float(own[0]["fees"]) - fees) < 0.006,
           "the sweep's row for value.json's settings differs from that run")
    text = out.stdout.replace(out_dir, "build/sweep-guide").strip()
    value_run.sweep_table = table
    return ("```\n" + text + "\n```\n\n"
            f"仓位数 {value_run.settings['positionCount']}、每{value_run.settings['switchPeriod']}换股那一行就是 "
            f"value.json 本身：总收益率 {ret:.2f}%、手续费 {fees:.2f} 元，和单独回测的摘要一致。")


def block_forecast(tools, home, market_path, main):
    """The forecast of the documented example from its run's folder, as the
    guide's page shows it; it must start from that run's last index value."""
    ext = os.path.join(home, "Quantor", "External")
    settings = os.path.join(ROOT, "examples", "backtest.json")
    args = ["--years", "10", "--paths", "10000", "--seed", "1", "--shares", "50,70,90"]
    out = subprocess.run([tools.terminal, "--home", home, "--market", market_path, "--plugin",
                          tools.module, "--headless", "forecast", "--from-run", ext,
                          "--settings", settings, *args],
                         capture_output=True, text=True, encoding="utf-8", errors="replace", check=False)
    if out.returncode != 0:
        raise Mismatch(f"forecast exited {out.returncode}: {out.stderr[-400:]}")
    expect(f"from index {main.index[-1]:.2f}," in out.stdout,
           "the forecast does not start from the example run's last index value")
    command = ("build/veltrum-terminal --home build/sample --headless forecast \\\n"
               "  --from-run build/sample/Quantor/External --settings examples/backtest.json \\\n  " +
               " ".join(args))
    return "```\n" + command + "\n```\n\n```\n" + out.stdout.strip() + "\n```"


def block_report_figures(run, report):
    """Figures of the HTML/JSON report recomputed from the run's own files."""
    fig = json.load(open(report, encoding="utf-8"))
    funds = [run.funds[d] for d in run.days]
    shares = [f["equity"] / f["total"] for f in funds]
    index = run.index
    r = [index[0] / 1000.0 - 1] + [index[k] / index[k - 1] - 1 for k in range(1, len(index))]
    mean = sum(r) / len(r)
    vol = math.sqrt(sum((x - mean) ** 2 for x in r) / (len(r) - 1)) * math.sqrt(252)
    peak, depth = 1000.0, 0.0
    for v in index:
        peak = max(peak, v)
        depth = max(depth, 1 - v / peak)
    expect(run.condition()["rebalance"] == 2, "the report example moves no money between the parts")
    earned = funds[-1]["fixed"] - funds[0]["fixed"]
    switch = rebalance = 0
    before = None
    for d in run.days:
        now = {x["code"]: x["shares"] for x in run.pool.get(d, [])}
        if now and (before is None or set(now) != set(before)):
            switch += 1
        elif before is not None and now and now != before:
            rebalance += 1
        before = now
    held = sum(len(run.pool.get(d, [])) for d in run.days) / len(run.days)
    rows = [
        ("年化波动率", fig["annualVolatility"], vol, "pct",
         "指数每日涨跌幅（第一天对 1000）的样本标准差 × √252"),
        ("最大回撤", fig["maxDrawdown"]["depth"], depth, "pct", "指数从此前最高点（起点 1000 也算）跌下去最深的比例"),
        ("日胜率", fig["winRate"], sum(1 for x in r if x > 0) / len(r), "pct", "指数上涨的天数 ÷ 天数"),
        ("权益占比（均值）", fig["equityShareMean"], sum(shares) / len(shares), "pct",
         "资金报告每天的 权益 ÷ 总资金 的平均"),
        ("权益占比（最低）", fig["equityShareMin"], min(shares), "pct", "同上，最小的一天"),
        ("固收收益", fig["fixedIncomeEarned"], earned, "yuan",
         "资金报告最后一天的固收 − 第一天的固收（这次回测股票和固收之间没有挪过钱）"),
        ("换股天数", fig["switchDays"], switch, "int", "持仓报告里持有的股票和前一天不同的天数（第一天算一次）"),
        ("均衡调仓天数", fig["rebalanceDays"], rebalance, "int", "股票相同、但股数和前一天不同的天数"),
        ("持仓数量（均值）", fig["holdingsMean"], held, "num", "持仓报告每天的行数的平均"),
    ]
    out = ["| 报告里的项目 | 报告的数 | 从文件算出的数 | 怎样算 |", "|---|---:|---:|---|"]
    for name, theirs, mine, kind, how in rows:
        ok = abs(theirs - mine) < (0.011 if kind == "yuan" else 1e-6 if kind != "int" else 0.5)
        expect(ok, f"the report's {name} {theirs} differs from the recomputed {mine}")
        show = {"pct": lambda v: f"{v * 100:.2f} %", "yuan": lambda v: f"{money(v)} 元",
                "int": lambda v: f"{int(round(v))}", "num": lambda v: f"{v:.1f}"}[kind]
        out.append(f"| {name} | {show(theirs)} | {show(mine)} | {how} |")
    return "\n".join(out)


def block_delist(market, run):
    """The first day on which a delisted holding became the fallback fund."""
    days = run.days
    k = next(i for i in range(1, len(days)) if any(r["code"] == "510050" for r in run.pool[days[i]]))
    d, prev = days[k], days[k - 1]
    slot = next(i for i, r in enumerate(run.pool[d]) if r["code"] == "510050")
    gone = run.pool[prev][slot]
    g = next(x for x in market.goods.values() if x["code"] == gone["code"] and x["kind"] == 0)
    expect(g["delist"] == d, f"{gone['code']} was replaced by the fund on {d}, not on its delisting day")
    expect(d // 100 == prev // 100, "the guide's delisting example is not a switch day")
    fund = market.by_full["SHHQ510050"]
    f = f32(run.condition()["fee_bp"] / 10000.0)
    cash = run.funds[prev]["cash"]
    c, q = market.close(g, d), market.close(fund, d)
    proceeds = cash + float(f32(f32(1 - f) * f32(f32(gone["shares"]) * c)))
    n = int(proceeds / f32(f32(1 + f) * q) / 100.0) * 100
    after = run.pool[d][slot]["shares"]
    later = next(x for x in days[k + 1:] if not any(r["code"] == "510050" for r in run.pool[x]))
    expect(later // 100 != run.days[days.index(later) - 1] // 100,
           "the fund left the portfolio on a day that is not a switch day")
    replaced = run.pool[later][slot]
    out = [f"[examples/backtest.json](../../examples/backtest.json) 的回测里，{stock_label(g)} 在 {ymd(d)} 退市"
           f"（这天它有最后一根日线），这天不是换股日，没有新入选的股票接替它：", "",
           f"- 卖出 {gone['shares']} 股 × {c:.2f} 元 × {1 - f:g}，加上机动资金 {money(cash)}，共 "
           f"{money(proceeds)} 元；",
           f"- 按 50ETF 当天的收盘价 {q:.3f} 元买整手：{money(proceeds)} ÷ ({q:.3f} × {1 + f:g}) = "
           f"{proceeds / (q * (1 + f)):.0f} 股，取整手 {n} 股"
           + (f"；随后的均衡又调整为 {after} 股" if after != n else "") + "。", "",
           f"50ETF 留在第 {slot + 1} 个仓位，直到下一个换股日 {ymd(later)}，由新入选的 "
           f"{replaced['code']} {replaced['name']} 接替。"]
    return "\n".join(out)


def block_interest(run):
    days = run.days
    f0 = run.funds[days[0]]["fixed"]
    f1 = run.funds[days[1]]["fixed"]
    rate = run.condition()["rate"]
    gap1 = (date(days[1] // 10000, days[1] // 100 % 100, days[1] % 100) -
            date(days[0] // 10000, days[0] // 100 % 100, days[0] % 100)).days
    mine = f0 * (math.pow(f32(1 + rate), f32(gap1 / 365)) - 1)
    expect(abs(f0 + mine - f1) < 0.011, f"interest {f1 - f0} but recomputed {mine}")
    # The first step over a weekend.
    k = next(i for i in range(1, len(days)) if
             (date(days[i] // 10000, days[i] // 100 % 100, days[i] % 100) -
              date(days[i - 1] // 10000, days[i - 1] // 100 % 100, days[i - 1] % 100)).days == 3)
    a, bday = days[k - 1], days[k]
    fa, fb = run.funds[a]["fixed"], run.funds[bday]["fixed"]
    w = fa * (math.pow(f32(1 + rate), f32(3 / 365)) - 1)
    expect(abs(fa + w - fb) < 0.011, f"weekend interest {fb - fa} but recomputed {w}")
    return (f"年化固收利率 {rate * 100:g}%，固收从第一天的 {money(f0)} 元起按自然日复利：\n\n"
            f"- {ymd(days[0])} → {ymd(days[1])}，{gap1} 天：{money(f0)} × (1.03^({gap1}/365) − 1) = "
            f"{money(mine)} 元，资金报告里固收变为 {money(f1)}。\n"
            f"- {ymd(a)}（周五）→ {ymd(bday)}（周一），3 天：{money(fa)} × (1.03^(3/365) − 1) = "
            f"{money(w)} 元，固收 {money(fa)} → {money(fb)}。\n\n"
            "第一天不计息。")


def block_fixincome():
    """The liquidity comparison on the default products, the day they are made."""
    need, rate, days_, usage = 25.0, 5.0, 30, 100.0
    products = [(1, 30.0, 0.01, 0.005), (30, 20.0, 0.025, 0.005), (100, 20.0, 0.03, 0.005),
                (180, 20.0, 0.035, 0.005), (365, 10.0, 0.05, 0.005)]
    cost = need * 10000 * rate / 100 * days_ * usage / 100 / 365
    rows = []
    for n, fund, y, red in products:
        y, red = f32(y), f32(red)
        end = fund * 10000 * y * n / 365
        rem = 0 if n == 1 else n
        redeem = red * (fund * 10000) * rem / 365
        rows.append(dict(n=n, fund=fund, y=y, red=red, end=end, redeem=redeem,
                         loss=end - redeem))
    order = sorted(rows, key=lambda r: (r["loss"] / r["fund"] if r["fund"] > 0.0001 else 0,
                                        r["n"]))
    acc, loss = 0.0, 0.0
    for r in order:
        r["take"] = 0.0
    for r in order:
        if r["fund"] < 0.0001:
            continue
        if acc + r["fund"] > need:
            loss += (need - acc) / r["fund"] * r["loss"]
            r["take"] = need - acc
        else:
            loss += r["loss"]
            r["take"] = r["fund"]
        acc += r["fund"]
        if acc >= need:
            break
    out = ["默认的五个产品（在它们生成的当天比较，剩余天数等于期限），需求资金 25 万，融资利率 5%，"
           "融资天数 30 天，融资使用率 100%：", "",
           f"- 融资费用 = 25 × 10000 × 5% × 30 × 100% ÷ 365 = {cost:.2f} 元，页面显示 "
           f"“{cost:.0f}元”。", "",
           "| 产品 | 配置资金(万) | 年化收益率 | 到期收益(元) | 提前赎回收益(元) | 提前赎回损失(元) | 每万元损失 | 建议赎回(万) |",
           "|---|---:|---:|---:|---:|---:|---:|---:|"]
    for r in rows:
        out.append(f"| T+{r['n']}天理财产品 | {r['fund']:.2f} | {r['y'] * 100:.2f}% | {r['end']:.2f} |"
                   f" {r['redeem']:.2f} | {r['loss']:.2f} | {r['loss'] / r['fund']:.2f} |"
                   f" {r['take']:.2f} |")
    verdict = "建议融资" if loss > cost else "建议赎回"
    out += ["",
            f"每万元损失最小的是 T+1 天产品，它的 30 万就够 25 万的需求，只赎回 25 万：损失 = 25 ÷ 30 × "
            f"{rows[0]['loss']:.2f} = {loss:.2f} 元，比融资费用 {cost:.0f} 元小，结论是"
            f"“融资总费用{cost:.0f}元，提前赎回总损失{loss:.0f}元，{verdict}”。"]
    return "\n".join(out)


# --------------------------------------------------------------------------
# Markdown: blocks, pictures, links

BLOCK_RE = re.compile(r"(<!-- 算例 ([a-z0-9-]+) -->\n)(.*?)(<!-- 算例结束 -->)", re.S)
LINK_RE = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")


def guide_files():
    return sorted(glob.glob(os.path.join(GUIDE, "*.md")))


def check_links(problems):
    files = guide_files() + [os.path.join(ROOT, "README.md")]
    for path in files:
        text = open(path, encoding="utf-8").read()
        for target in LINK_RE.findall(text):
            if re.match(r"[a-z]+://", target) or target.startswith("mailto:"):
                continue
            file_part = target.split("#", 1)[0]
            if not file_part:
                continue
            full = os.path.normpath(os.path.join(os.path.dirname(path), file_part))
            if not os.path.exists(full):
                problems.append(f"{os.path.relpath(path, ROOT)}: links to missing {target}")
    readme = open(os.path.join(ROOT, "README.md"), encoding="utf-8").read().splitlines()
    if not any("docs/guide/" in line for line in readme[:6]):
        problems.append("README.md: its first lines do not link docs/guide/")
    # Every picture in the guide's folder is used, and every one used is a PNG there.
    used = set()
    for path in guide_files():
        for target in re.findall(r"!\[[^\]]*\]\(([^)\s]+)\)", open(path, encoding="utf-8").read()):
            used.add(os.path.normpath(os.path.join(GUIDE, target)))
    for png in glob.glob(os.path.join(GUIDE, "images", "*.png")):
        if os.path.normpath(png) not in used:
            problems.append(f"docs/guide/images/{os.path.basename(png)} is not used by the guide")


# Where the system's messages live, and how to find them there: every message
# a user can meet must be quoted, exactly, somewhere in the guide.
MESSAGE_SOURCES = [
    ("engine/SettingsRules.h", r'kMsg\w+\s*=\s*((?:"[^"]*"\s*)+);'),
    ("engine/SettingsRules.cpp", r'snprintf\(text, sizeof text,\s*((?:"[^"]*"\s*)+),'),
    ("ui/DlgManage.cpp", r'kMsg\w+\s*=\s*((?:"[^"]*"\s*)+);'),
    ("engine/CalcEngineRun.cpp", r'(?:kMsg\w+\s*=|failure =)\s*((?:"[^"]*"\s*)+);'),
    ("plugin/BatchEntry.cpp", r'refuse\(((?:"[^"]*"\s*)+)\)'),
    ("fixincome/DlgFixCalc.cpp", r'HostMessageBox\(((?:"[^"]*"\s*)+)\)'),
    ("ui/DlgForecast.cpp", r'(?:kMsg\w+\s*=|message =)\s*((?:"[^"]*"\s*)+);'),
    ("ui/DlgReplay.cpp", r'(?:kMsg\w+\s*=|message =)\s*((?:"[^"]*"\s*)+);'),
    ("fixincome/DlgOptimalLadder.cpp", r'HostMessageBox\((?:Format\()?((?:"[^"]*"\s*)+)[,)]'),
    ("engine/MoreConditions.h", r'kMsgMore\w+\s*=\s*((?:"[^"]*"\s*)+);'),
    ("engine/HoldingActions.h", r'kNote\w+\s*=\s*((?:"[^"]*"\s*)+);'),
    ("engine/AshareRules.h", r'kMsg\w+\s*=\s*((?:"[^"]*"\s*)+);'),
    ("engine/AshareOrder.cpp", r'return ((?:"[^"]+"\s*)+);'),
    ("fixincome/LadderOptimiser.cpp", r'(?:return|plan\.message\s*=)\s*(?:Format\()?((?:"[^"]*"\s*)+)[,;)]'),
    ("platform/DataExchange.h", r'kPrompt\w+\s*=\s*((?:"[^"]*"\s*)+);'),
    ("terminal/window/ResultView.cpp", r'm_note->setText\(QStringLiteral\(((?:"[^"]*"\s*)+)\)\)'),
    ("terminal/window/SweepAnalysisView.cpp", r'kMsg\w+\s*=\s*((?:"[^"]*"\s*)+);'),
]


def message_pattern(literals):
    """The guide's form of a message: the C string literals joined, a line
    break as any blank space, each number or text the program fills in as any
    such text."""
    text = "".join(re.findall(r'"([^"]*)"', literals))
    out = ""
    for part in re.split(r"(%0?\d*d|%\.\d+f|%s|%%|\\n)", text):
        if re.fullmatch(r"%0?\d*d", part):
            out += r"-?\d+"
        elif re.fullmatch(r"%\.\d+f", part):
            out += r"-?\d+(?:\.\d+)?"
        elif part == "%%":
            out += "%"
        elif part == "%s":
            out += r"\S+?"
        elif part == "\\n":
            out += r"\s*(?:<br>)?\s*"
        else:
            out += re.escape(part)
    return text, out


def check_messages(problems):
    guide = "".join(open(p, encoding="utf-8").read() for p in guide_files())
    for rel, pattern in MESSAGE_SOURCES:
        path = os.path.join(ROOT, rel)
        if not os.path.exists(path):
            problems.append(f"{rel}: gone; the guide's list of messages needs a new source")
            continue
        found = re.findall(pattern, open(path, encoding="utf-8").read())
        if not found:
            problems.append(f"{rel}: no messages found; the guide's list of messages needs a look")
        for literals in found:
            text, regex = message_pattern(literals)
            if not re.search(regex, guide):
                problems.append(f"the message “{text}” ({rel}) is not in the guide")


def python_blocks(tools, value_run):
    """The Python recipe and what it prints, run with the built package; its
    summary must be the command line's for the same settings."""
    recipe = os.path.join(GUIDE, "examples", "recipe.py")
    env = dict(os.environ, PYTHONPATH=tools.python_path, PYTHONDONTWRITEBYTECODE="1")
    out = subprocess.run([tools.python, recipe], cwd=ROOT, env=env, capture_output=True,
                         text=True, encoding="utf-8", errors="replace", check=False)
    if out.returncode != 0:
        raise Mismatch(f"{recipe}: exited {out.returncode}: {out.stderr[-400:]}")
    figures = [line for line in value_run.stdout.splitlines() if not line.startswith(
        ("index file:", "holdings report:", "funds report:", "json report:", "html report:"))]
    expect(out.stdout.splitlines()[:len(figures)] == figures,
           "the Python recipe's summary differs from the command line's for value.json")
    code = open(recipe, encoding="utf-8").read().rstrip("\n")
    blocks = {"python-recipe": "```python\n" + code + "\n```",
              "python-output": "```\n" + out.stdout.rstrip("\n") + "\n```"}
    # The sweep recipe: the command line's table, best first.
    recipe = os.path.join(GUIDE, "examples", "sweep_recipe.py")
    out = subprocess.run([tools.python, recipe], cwd=ROOT, env=env, capture_output=True,
                         text=True, encoding="utf-8", errors="replace", check=False)
    if out.returncode != 0:
        raise Mismatch(f"{recipe}: exited {out.returncode}: {out.stderr[-400:]}")
    lines = out.stdout.strip().splitlines()[1:]
    cli = value_run.sweep_table[:len(lines)]
    expect([line.split()[0] for line in lines] == [r["run_id"] for r in cli] and
           [line.split()[3] for line in lines] == [r["return"] for r in cli],
           "the Python sweep's best rows differ from the sweep command's")
    code = open(recipe, encoding="utf-8").read().rstrip("\n")
    blocks["python-sweep-recipe"] = "```python\n" + code + "\n```"
    blocks["python-sweep-output"] = "```\n" + out.stdout.rstrip("\n") + "\n```"
    return blocks


def compute_blocks(tools):
    blocks = {}
    tmp = tempfile.mkdtemp(prefix="veltrum-guide-")
    try:
        home = os.path.join(tmp, "home")
        market_path = os.path.join(home, "markets", "sample.db")
        subprocess.run([tools.terminal, "--home", home, "generate", "--out", market_path],
                       check=True, capture_output=True)
        market = Market(market_path)
        ex = os.path.join(GUIDE, "examples")
        main = Run(tools, home, market_path, os.path.join(ROOT, "examples", "backtest.json"))
        blocks["summary"] = block_summary(main)
        blocks["forecast"] = block_forecast(tools, home, market_path, main)
        blocks["delist"] = block_delist(market, main)
        blocks["reports-head"] = block_reports_head(main)
        report = os.path.join(tmp, "value-report.json")
        value = Run(tools, home, market_path, os.path.join(ex, "value.json"), ("--json", report))
        blocks["report-figures"] = block_report_figures(value, report)
        board = value.settings["board"]
        v1 = first_day(market, value, board)
        blocks["value-select"] = block_value_select(market, v1)
        blocks["switch"] = block_switch(market, value)
        blocks["trim"] = block_trim(market, value)
        blocks["interest"] = block_interest(value)
        total = Run(tools, home, market_path, os.path.join(ex, "total.json"))
        blocks["total"] = block_total(market, total)
        periodic = Run(tools, home, market_path, os.path.join(ex, "periodic.json"))
        blocks["periodic"] = block_total(market, periodic)
        flat = Run(tools, home, market_path, os.path.join(ex, "flat.json"))
        blocks["flat"] = block_flat(flat)
        excl = Run(tools, home, market_path, os.path.join(ex, "tech-exclude.json"))
        blocks["tech-exclude"] = block_tech(market, first_day(market, excl, board), v1, "exclude")
        enh = Run(tools, home, market_path, os.path.join(ex, "tech-enhance.json"))
        blocks["tech-enhance"] = block_tech(market, first_day(market, enh, board), v1, "enhance")
        blocks["fixincome"] = block_fixincome()
        blocks["sweep"] = block_sweep(tools, home, market_path, value)
        if tools.python:
            blocks.update(python_blocks(tools, value))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return blocks


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"),
                    help="build folder with veltrum-terminal and plugin/veltrum.so")
    ap.add_argument("--terminal", help="the veltrum-terminal program (default: in --build)")
    ap.add_argument("--module", help="the module veltrum.so (default: in --build)")
    ap.add_argument("--python", help="the interpreter the Python package is built for; "
                    "without it the Python recipe's blocks are left as they are")
    ap.add_argument("--python-path", help="the folder holding the package veltrum "
                    "(default: python/ in --build)")
    ap.add_argument("--write", action="store_true", help="rewrite the blocks in place")
    args = ap.parse_args()
    problems = []
    try:
        args.terminal = os.path.abspath(args.terminal or os.path.join(args.build, "veltrum-terminal"))
        args.module = os.path.abspath(args.module or os.path.join(args.build, "plugin", "veltrum.so"))
        args.python_path = os.path.abspath(args.python_path or os.path.join(args.build, "python"))
        blocks = compute_blocks(args)
    except Mismatch as e:
        print(f"guide: the run and the guide's explanation disagree: {e}", file=sys.stderr)
        return 1
    seen = set()
    for path in guide_files():
        text = open(path, encoding="utf-8").read()

        def replace(m):
            name = m.group(2)
            seen.add(name)
            if name not in blocks and name.startswith("python-") and not args.python:
                print(f"guide: {name} not checked: no Python package given", file=sys.stderr)
                return m.group(0)
            if name not in blocks:
                problems.append(f"{os.path.relpath(path, ROOT)}: unknown example block {name}")
                return m.group(0)
            want = blocks[name].rstrip("\n") + "\n"
            if m.group(3) != want and not args.write:
                problems.append(f"{os.path.relpath(path, ROOT)}: example {name} differs from "
                                f"the run; now it reads:\n{want}")
            return m.group(1) + want + m.group(4)
        new = BLOCK_RE.sub(replace, text)
        if args.write and new != text:
            with open(path, "w", encoding="utf-8") as f:
                f.write(new)
    for name in sorted(set(blocks) - seen):
        problems.append(f"docs/guide: no page shows the example block {name}")
    check_links(problems)
    check_messages(problems)
    for p in problems:
        print(f"guide: {p}", file=sys.stderr)
    if problems:
        print("guide: refresh the pictures and examples with tools/guide-refresh.sh; "
              "messages and links are fixed in the pages' text", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
