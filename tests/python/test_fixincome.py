"""The optimal ladder from Python: the hand-known splits, the need file the
command line reads, a home folder's products, and refusals as NeedError."""

import json

import pytest

import veltrum

TODAY = 20240110


def amounts(plan):
    return [round(a, 6) for a in plan.split["amount"]]


@pytest.mark.parametrize("needs, max_redeem, expected", [
    ([], 0, [0, 0, 0, 0, 100]),
    ([{"amount": 100, "days": 1}], 0, [100, 0, 0, 0, 0]),
    ([(30, 100)], 0, [0, 0, 30, 0, 70]),
    ([(30, 30, 10)], 30, [0, 0, 0, 0, 100]),
    ([(30, 30, 90)], 30, [0, 30, 0, 0, 70]),
])
def test_splits_known_by_hand(needs, max_redeem, expected):
    plan = veltrum.optimise_ladder(needs, max_redeem=max_redeem, today=TODAY)
    assert amounts(plan) == expected
    assert list(plan.split["days"]) == [1, 30, 100, 180, 365]


def test_planned_redemption_and_its_loss():
    plan = veltrum.optimise_ladder([(30, 30, 10)], max_redeem=30, today=TODAY)
    assert list(plan.redemptions["product_days"]) == [365]
    assert plan.redemptions["need"].tolist() == [1]
    loss = plan.redemptions["loss"].iloc[0]
    assert loss == pytest.approx(30 * 10000 * 0.05 - 0.005 * 300000 * 335 / 365, abs=0.01)
    assert plan.expected_loss == pytest.approx(0.1 * loss)
    assert plan.net_yield == pytest.approx(plan.annual_yield - plan.expected_loss)


def test_need_file_agrees_with_the_command_line(tmp_path, terminal):
    need = tmp_path / "need.json"
    need.write_text(json.dumps({"maxRedeem": 30, "needs": [
        {"amount": 30, "days": 30, "probability": 10}, {"amount": 20, "days": 100}]}))
    plan = veltrum.optimise_ladder(need_file=need, today=TODAY)
    printed = terminal(tmp_path, "fixincome", "optimise", "--need", need, "--today", TODAY).stdout
    for days, amount in zip(plan.split["days"], plan.split["amount"]):
        assert f"T+{days}天理财产品\t{amount:.2f}\t" in printed
    assert f"净收益\t{plan.net_yield:.0f}元" in printed


def test_home_products_and_own_products(tmp_path):
    products = veltrum.default_products(TODAY)
    products[4]["yield_pct"] = 2.0
    plan = veltrum.optimise_ladder(products=products, total=50, today=TODAY)
    assert amounts(plan) == [0, 0, 0, 50, 0]
    # A home without a products file has the defaults.
    assert amounts(veltrum.optimise_ladder(home=tmp_path, today=TODAY)) == [0, 0, 0, 0, 100]


@pytest.mark.parametrize("kwargs, message", [
    ({"needs": [(130, 5)]}, "5天内累计需要130.00万，超过全部固收金额100.00万，无法满足！"),
    ({"needs": [(10, 5, 0)]}, "第1项需求的概率必须大于0且不超过100%！"),
    ({"needs": [{"amount": 10, "day": 5}]}, "unknown field 'day'"),
])
def test_refusals(kwargs, message):
    with pytest.raises(veltrum.NeedError, match=message.replace("+", r"\+")):
        veltrum.optimise_ladder(today=TODAY, **kwargs)


def test_bad_need_file(tmp_path):
    need = tmp_path / "need.json"
    need.write_text('{"needs": [{"amount": 1}]}')
    with pytest.raises(veltrum.NeedError, match='"amount" and "days" are required'):
        veltrum.optimise_ladder(need_file=need)
