"""Own data in: DataFrames made into a market equal the CSV import of the same
data, store file for store file; export layouts (Chinese headers, prefixed
codes, an exchange column, dates as datetime64 or as the index) work in
frames too; refused rows name their frame and row; the market's boards and
indicators are listed."""

import shutil

import numpy as np
import pandas as pd
import pytest

import veltrum
from conftest import EXAMPLES

CSV = EXAMPLES / "csv"


def read(name, **options):
    return pd.read_csv(CSV / name, dtype=str, keep_default_na=False, **options)


@pytest.fixture
def frames():
    """The sample folder as a pandas user holds it: numbers as numbers,
    dates as datetime64, codes as text."""
    bars = pd.read_csv(CSV / "daily.csv", dtype={"ts_code": str})
    bars["trade_date"] = pd.to_datetime(bars["trade_date"].astype(str))
    reports = pd.read_csv(CSV / "reports.csv", dtype={"ts_code": str})
    for column in ("ann_date", "end_date"):
        reports[column] = pd.to_datetime(reports[column].astype(str))
    return {"goods": read("goods.csv"), "bars": bars, "reports": reports,
            "boards": read("boards.csv"), "names": read("namechange.csv"),
            "board_history": read("board_history.csv")}


def test_frames_saved_and_opened_equal_the_csv_import(frames, tmp_path):
    made = veltrum.Market.from_frames(**frames)
    assert made.path is None
    made.save(tmp_path / "frames.db")
    imported = veltrum.Market.import_csv(CSV, tmp_path / "csv.db")
    assert (tmp_path / "frames.db").read_bytes() == (tmp_path / "csv.db").read_bytes()

    opened = veltrum.Market.open(tmp_path / "frames.db")
    pd.testing.assert_frame_equal(opened.goods(), imported.goods())
    pd.testing.assert_frame_equal(opened.boards(), imported.boards())
    for code in imported.goods()["code"]:
        pd.testing.assert_frame_equal(opened.bars(code), imported.bars(code))


def test_corporate_actions_in_a_frame_equal_an_actions_file(frames, tmp_path):
    actions = pd.DataFrame({"证券代码": ["600000.SH", "000002.SZ"],
                            "除权除息日": pd.to_datetime(["2015-01-08", "2015-01-09"]),
                            "每股派息": [0.25, 0.1], "每股送股": [0.3, 0.0]})
    veltrum.Market.from_frames(**frames, actions=actions, path=tmp_path / "frames.db")
    folder = tmp_path / "csv"
    shutil.copytree(CSV, folder)
    (folder / "actions.csv").write_text(
        "ts_code,ex_date,cash_div_tax,stk_bo_rate\n600000.SH,2015/1/8,0.25,0.3\n"
        "000002.SZ,20150109,0.1,0\n", encoding="utf-8")
    veltrum.Market.import_csv(folder, tmp_path / "csv.db")
    assert (tmp_path / "frames.db").read_bytes() == (tmp_path / "csv.db").read_bytes()
    plain = veltrum.Market.from_frames(**frames, path=tmp_path / "plain.db")
    assert (tmp_path / "plain.db").read_bytes() != (tmp_path / "frames.db").read_bytes()
    assert plain.path is not None


def test_an_export_layout_in_frames(frames, tmp_path):
    """Chinese headers, "sh600000" codes, the date as the index."""
    bars = frames["bars"].rename(columns={"ts_code": "代码", "trade_date": "日期", "open": "开盘",
                                          "high": "最高", "low": "最低", "close": "收盘",
                                          "vol": "成交量", "amount": "成交额"})
    board = bars["代码"].str.endswith(".BR")
    bars.loc[~board, "代码"] = (bars.loc[~board, "代码"].str[7:].str.lower() +
                               bars.loc[~board, "代码"].str[:6])
    bars = bars.set_index("日期")
    goods = frames["goods"].copy()
    stock = ~goods["ts_code"].str.endswith(".BR")
    goods["交易所"] = np.where(stock, goods["ts_code"].str[7:], "")
    goods.loc[stock, "ts_code"] = goods.loc[stock, "ts_code"].str[:6]
    goods = goods.rename(columns={"ts_code": "证券代码", "name": "名称"})
    veltrum.Market.from_frames(goods, bars, path=tmp_path / "export.db")
    veltrum.Market.from_frames(frames["goods"], frames["bars"], path=tmp_path / "plain.db")
    assert (tmp_path / "export.db").read_bytes() == (tmp_path / "plain.db").read_bytes()


@pytest.mark.parametrize("change, message", [
    pytest.param(lambda f: f["bars"].__setitem__("high", 0.0), "bars row 0: high is below low",
                 id="high-below-low"),
    pytest.param(lambda f: f.__setitem__("bars", f["bars"].set_index("trade_date").assign(
        high=lambda b: np.where(np.arange(len(b)) == 2, 0.0, b["high"]))),
        "bars row 2 (index Timestamp('2015-01-07 00:00:00')): high is below low",
        id="row-of-a-date-index"),
    pytest.param(lambda f: f["bars"].__setitem__("close", np.nan),
                 'bars row 0: close "" is not a number', id="nan-close"),
    pytest.param(lambda f: f["goods"].__setitem__("ts_code", "000001"),
                 'goods row 0: "000001" is not a goods code', id="a-short-code-alone"),
    pytest.param(lambda f: f["bars"].drop(columns="close", inplace=True),
                 'bars header: missing column "close"', id="missing-column"),
    pytest.param(lambda f: f["reports"].__setitem__("end_date", pd.Timestamp("2030-01-01")),
                 "reports row 0: ann_date is before the end of the report period",
                 id="report-published-before-its-period"),
    pytest.param(lambda f: f.__setitem__("actions", pd.DataFrame(
        {"ts_code": ["600000.SH"], "ex_date": [pd.Timestamp("2015-01-07")],
         "cash_div_tax": [20.0]})),
        "actions row 0: SHHQ600000: 每股派息不低于除权前一日的收盘价 16.000000",
        id="dividend-above-the-close"),
])
def test_refused_frames_name_frame_and_row(frames, change, message):
    change(frames)
    with pytest.raises(veltrum.MarketError) as refused:
        veltrum.Market.from_frames(**frames)
    assert str(refused.value) == message
    assert "veltrum-frames-" not in str(refused.value)


@pytest.mark.parametrize("frames_given, error, message", [
    pytest.param({"goods": [1, 2], "bars": pd.DataFrame()}, TypeError,
                 "goods must be a pandas DataFrame", id="not-a-frame"),
])
def test_frames_of_the_wrong_kind(frames_given, error, message):
    with pytest.raises(error, match=message):
        veltrum.Market.from_frames(**frames_given)


def test_boards_and_indicators_are_listed(sample_market):
    boards = sample_market.boards()
    assert list(boards.columns) == ["path", "group", "name", "goods", "codes"]
    a_shares = boards.set_index("path").loc["内地股市\\沪深A股"]
    assert a_shares["goods"] == len(a_shares["codes"]) > 0
    assert set(a_shares["codes"]) <= set(sample_market.goods()["code"])

    indicators = sample_market.indicators()
    assert list(indicators.columns) == ["name", "alias", "unit", "meaning", "other_names"]
    assert len(indicators) == 23 and indicators["unit"].ne("").all()
    by_name = indicators.set_index("name")
    assert by_name.loc["市盈率", "alias"] == "eps_annual"
    assert "应收账款" in by_name.loc["应收帐款", "other_names"]
    assert "每股净资产" in by_name.loc["每股净值", "other_names"]
    assert "应收账款占主营收入" in by_name.index


@pytest.mark.parametrize("code, full", [
    ("SHHQ600000", "SHHQ600000"), ("600000.SH", "SHHQ600000"), ("sh600000", "SHHQ600000"),
    ("600000", "SHHQ600000"), ("000002.SZ", "SZHQ000002"), ("SZ000002", "SZHQ000002"),
    ("000002.XSHE", "SZHQ000002"),
])
def test_bars_take_any_common_code(sample_market, code, full):
    pd.testing.assert_frame_equal(sample_market.bars(code), sample_market.bars(full))


def test_a_short_code_of_two_goods_names_both(sample_market):
    with pytest.raises(KeyError, match="SHHQ000001, SZHQ000001"):
        sample_market.bars("000001")


def test_a_copied_folder_with_a_mapping_file_imports(tmp_path):
    folder = tmp_path / "csv"
    shutil.copytree(CSV, folder)
    bars = (folder / "daily.csv").read_text(encoding="utf-8").replace("close", "收盘价(元)", 1)
    (folder / "daily.csv").write_text(bars, encoding="gbk")
    (folder / "columns.csv").write_text("file,column,header\ndaily.csv,close,收盘价(元)\n",
                                        encoding="utf-8")
    ours = veltrum.Market.import_csv(folder)
    theirs = veltrum.Market.import_csv(CSV)
    pd.testing.assert_frame_equal(ours.bars("SHHQ600000"), theirs.bars("SHHQ600000"))
