"""Markets from Python: a store file, the sample generator and a CSV folder,
as pandas tables, and the errors a user meets."""

import datetime
import shutil

import numpy as np
import pandas as pd
import pytest

import veltrum
from conftest import EXAMPLES, SAMPLE_ARGS


def test_generated_market_equals_the_command_lines_store(sample_store, tmp_path):
    opened = veltrum.Market.open(sample_store)
    generated = veltrum.Market.generate(tmp_path / "py.db", **SAMPLE_ARGS)

    assert opened.path == str(sample_store)
    assert generated.path == str(tmp_path / "py.db")
    pd.testing.assert_frame_equal(opened.goods(), generated.goods())
    for code in opened.goods()["code"]:
        pd.testing.assert_frame_equal(opened.bars(code), generated.bars(code))
    reopened = veltrum.Market.open(tmp_path / "py.db")
    pd.testing.assert_frame_equal(reopened.goods(), generated.goods())

    # An opened market saved elsewhere is the whole market again.
    opened.save(tmp_path / "copy.db")
    assert opened.path == str(tmp_path / "copy.db")
    copy = veltrum.Market.open(tmp_path / "copy.db")
    pd.testing.assert_frame_equal(copy.goods(), generated.goods())
    for code in ("SHHQ000001", "SHHQ600000", "SHHQ510050"):
        pd.testing.assert_frame_equal(copy.bars(code), generated.bars(code))


def test_goods_and_bars_are_typed_tables(sample_store):
    market = veltrum.Market.open(sample_store)
    goods = market.goods().set_index("code")

    assert goods.loc["SHHQ000001", "kind"] == "index"
    assert goods.loc["SHHQ510050", "kind"] == "fund"
    assert set(goods["kind"]) >= {"stock", "index", "fund"}
    for column in ("first_date", "last_date", "delist_date"):
        assert goods[column].dtype == "datetime64[ns]"
    assert goods.loc["SHHQ000001", "first_date"] == pd.Timestamp("2019-01-02")
    assert goods.loc["SHHQ000001", "delist_date"] is pd.NaT

    bars = market.bars("SHHQ600000")
    assert list(bars.columns) == ["date", "open", "high", "low", "close", "volume", "amount"]
    assert bars["date"].dtype == "datetime64[ns]"
    assert bars["date"].is_monotonic_increasing
    assert len(bars) == goods.loc["SHHQ600000", "bars"]
    assert bars["close"].dtype == np.float64
    # Stored as float32: the widened values round-trip exactly.
    assert (bars["close"].astype(np.float32).astype(np.float64) == bars["close"]).all()
    pd.testing.assert_frame_equal(market.bars("600000.SH"), bars)


def test_imported_csv_folder(tmp_path):
    market = veltrum.Market.import_csv(EXAMPLES / "csv", tmp_path / "imported.db")
    assert market.path == str(tmp_path / "imported.db")
    goods = market.goods()
    assert len(goods) > 0
    first = goods["code"].iloc[0]
    assert len(market.bars(first)) == goods["bars"].iloc[0]
    pd.testing.assert_frame_equal(veltrum.Market.open(market.path).goods(), goods)


def test_a_market_in_memory_has_no_path_until_saved(tmp_path):
    market = veltrum.Market.generate(stocks=5, start="2020-01-02", end=datetime.date(2020, 3, 31))
    assert market.path is None
    market.save(tmp_path / "saved.db")
    assert market.path == str(tmp_path / "saved.db")
    assert market.goods()["first_date"].min() == pd.Timestamp("2020-01-02")


@pytest.mark.parametrize("call, message", [
    pytest.param(lambda tmp: veltrum.Market.open(tmp / "missing.db"), "no such file", id="missing"),
    pytest.param(lambda tmp: veltrum.Market.open(tmp), "not a regular file", id="folder"),
    pytest.param(lambda tmp: veltrum.Market.generate(stocks=0), "number of stocks", id="no-stocks"),
    pytest.param(lambda tmp: veltrum.Market.generate(start=20200105, end=20200101),
                 "fewer than two trading days", id="reversed-dates"),
    pytest.param(lambda tmp: veltrum.Market.import_csv(tmp / "no-folder"), "no-folder",
                 id="no-csv-folder"),
])
def test_refusals_raise_market_error(tmp_path, call, message):
    with pytest.raises(veltrum.MarketError, match=message):
        call(tmp_path)


def test_not_a_store_file(tmp_path):
    bad = tmp_path / "bad.db"
    bad.write_text("not sqlite")
    with pytest.raises(veltrum.MarketError, match="bad.db"):
        veltrum.Market.open(bad)


def test_a_broken_csv_row_fails_the_import_with_its_line(tmp_path):
    folder = tmp_path / "csv"
    shutil.copytree(EXAMPLES / "csv", folder)
    with open(folder / "daily.csv", "a", encoding="utf-8") as daily:
        daily.write("600000.SH,2024xx01,1,1,1,1,1,1\n")
    with pytest.raises(veltrum.MarketError, match="daily.csv"):
        veltrum.Market.import_csv(folder)


@pytest.mark.parametrize("code", ["SHHQ999999", "999999", "sz999999", "nonsense"])
def test_bars_of_an_unknown_code(sample_store, code):
    with pytest.raises(KeyError, match=code):
        veltrum.Market.open(sample_store).bars(code)


@pytest.mark.parametrize("value", ["2020/01/02", "20201332", True, 1.5])
def test_bad_dates_are_refused(value):
    with pytest.raises((ValueError, TypeError)):
        veltrum.Market.generate(stocks=5, start=value, end=20200301)
