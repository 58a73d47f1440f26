"""Replaying a broker's trade statement from Python: the command line's
figures, index file and fee check for the same statement, and refusals as
ReplayError with the file and line."""

import json

import numpy as np
import pytest

import veltrum

HEADER = "成交日期,证券代码,证券名称,操作,成交数量,成交均价,成交金额,佣金,印花税,过户费,发生金额\n"


def _statement(market, tmp_path):
    bars = market.bars("SHHQ600000")
    buy = bars.iloc[20]
    sell = bars.iloc[60]
    day = lambda row: row["date"].strftime("%Y%m%d")
    buy_amount = round(1000 * float(buy["close"]), 2)
    sell_amount = round(500 * float(sell["close"]), 2)
    # The sale's stamp duty charged twice (1‰ where 2019's rule is 1‰ on the seller).
    stamp = round(sell_amount * 0.002, 2)
    text = (HEADER +
            f"{day(bars.iloc[0])},,,银行转证券,0,0,0,0,0,0,100000\n"
            f"{day(buy)},600000,浦发银行,证券买入,1000,{buy['close']:.2f},{buy_amount:.2f},5,0,0,"
            f"{-(buy_amount + 5):.2f}\n"
            f"{day(sell)},600000,浦发银行,证券卖出,500,{sell['close']:.2f},{sell_amount:.2f},5,{stamp:.2f},0,"
            f"{sell_amount - 5 - stamp:.2f}\n")
    path = tmp_path / "statement.csv"
    path.write_text(text, encoding="utf-8")
    return path


def test_replay_equals_the_command_line(sample_market, sample_store, terminal, tmp_path):
    statement = _statement(sample_market, tmp_path)
    result = veltrum.replay(statement, sample_market)
    home = tmp_path / "home"
    terminal(home, "replay", "--statement", statement, "--json", tmp_path / "r.json",
             market=sample_store)
    cli = json.loads((tmp_path / "r.json").read_text(encoding="utf-8"))
    records = np.frombuffer((home / "Quantor" / "External" / "replay" / "AccountIdx.dat").read_bytes(),
                            dtype=veltrum.INDEX_RECORD)
    assert len(result.index) == len(records)
    assert (result.index["value"].astype(np.float32).to_numpy() == records["close"]).all()
    assert result.metrics["sharpe"] == pytest.approx(cli["sharpe"])
    assert result.deposits == cli["replay"]["deposits"]
    assert result.money_weighted_return == pytest.approx(cli["replay"]["moneyWeightedReturn"])
    assert list(result.fee_differences["message"]) == [d["message"] for d in cli["replay"]["feeDifferences"]]
    assert "印花税" in list(result.fee_differences["fee"])
    assert not result.commissions_checked
    assert result.holdings["code"].eq("600000").all()
    assert result.index["date"].is_monotonic_increasing
    assert result.trading == {k: v for k, v in cli["replay"]["trading"].items() if k != "roundTrips"}
    assert len(result.round_trips) == len(cli["replay"]["trading"]["roundTrips"]) == 1
    assert result.round_trips["shares"].iloc[0] == 500


@pytest.mark.parametrize("row, message", [
    ("20190102,,,融资买入,0,0,0,0,0,0,0\n", ":2: 未知的业务“融资买入”"),
    ("20190102,600000,浦发银行,证券卖出,100,10,1000,5,1,0,994\n", ":2: 卖出 100 股 SHHQ600000"),
])
def test_refused_statements(sample_market, tmp_path, row, message):
    path = tmp_path / "bad.csv"
    path.write_text(HEADER + row, encoding="utf-8")
    with pytest.raises(veltrum.ReplayError, match=message):
        veltrum.replay(path, sample_market)
