// The chart's data: moving averages, rebasing an overlay, date slices, the
// goods wizard's matches, the chart command's arguments, fetching bars from
// host goods and from a module (every record given back), and the PNG.
#include "terminal/model/Market.h"
#include "terminal/window/ChartCommand.h"
#include "terminal/window/ChartDataSource.h"
#include "terminal/window/ChartImage.h"
#include "terminal/window/ChartModel.h"
#include "terminal/window/ChartPainter.h"
#include "terminal/window/ChartWidget.h"
#include "tests/terminal/window/WindowTestSupport.h"

#include <QDir>
#include <QImage>
#include <map>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <set>
#include <sstream>

using namespace terminal;
using windowtest::CCountingHelper;
using windowtest::CFakeGoodsDirectory;
using windowtest::MakeSeries;

namespace {

SChartSeries Closes(std::vector<int32_t> dates, std::vector<float> closes)
{
    SChartSeries s;
    for (std::size_t i = 0; i < dates.size(); ++i)
        s.Append(dates[i], closes[i], closes[i], closes[i], closes[i], 1);
    return s;
}

TEST(ChartSeriesTest, MovingAverageIsUndefinedUntilThePeriodIsFull)
{
    const auto ma = MovingAverage({1, 2, 3, 4, 5}, 3);
    ASSERT_EQ(ma.size(), 5u);
    EXPECT_TRUE(std::isnan(ma[0]));
    EXPECT_TRUE(std::isnan(ma[1]));
    EXPECT_DOUBLE_EQ(ma[2], 2.0);
    EXPECT_DOUBLE_EQ(ma[3], 3.0);
    EXPECT_DOUBLE_EQ(ma[4], 4.0);
    for (double v : MovingAverage({1, 2}, 5))
        EXPECT_TRUE(std::isnan(v));
}

TEST(ChartSeriesTest, OverlayIsCarriedOntoTheBaseDatesAndStartsAtTheBaseClose)
{
    struct SCase {
        const char* what;
        SChartSeries base, overlay;
        std::vector<double> expected; // NaN: undefined
    };
    const double nan = std::nan("");
    const std::vector<SCase> cases = {
        {"same dates", Closes({1, 2, 3}, {1000, 1100, 1200}), Closes({1, 2, 3}, {10, 20, 5}),
         {1000, 2000, 500}},
        {"overlay starts later", Closes({1, 2, 3}, {1000, 1100, 1200}), Closes({2, 3}, {50, 100}),
         {nan, 1100, 2200}},
        {"missing overlay day carries the last close", Closes({1, 2, 3}, {100, 100, 100}),
         Closes({1, 3}, {4, 8}), {100, 100, 200}},
        {"overlay starting at zero cannot be rebased", Closes({1, 2}, {100, 100}),
         Closes({1, 2}, {0, 5}), {nan, nan}},
        {"overlay after the base", Closes({1, 2}, {100, 100}), Closes({5}, {3}), {nan, nan}},
    };
    for (const SCase& c : cases) {
        const auto got = RebaseOverlay(c.base, c.overlay);
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (std::isnan(c.expected[i]))
                EXPECT_TRUE(std::isnan(got[i])) << c.what << " at " << i;
            else
                EXPECT_NEAR(got[i], c.expected[i], 1e-9) << c.what << " at " << i;
        }
    }
}

TEST(ChartSeriesTest, OverlayMeetsTheBaseAtTheFirstBarShown)
{
    const auto got = RebaseOverlay(Closes({1, 2, 3}, {100, 200, 300}), Closes({1, 2, 3}, {5, 10, 20}),
                                   1);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NEAR(got[0], 100, 1e-9);
    EXPECT_NEAR(got[1], 200, 1e-9);
    EXPECT_NEAR(got[2], 400, 1e-9);
}

TEST(ChartSeriesTest, SliceKeepsTheInclusiveDateRange)
{
    const SChartSeries s = Closes({20240102, 20240103, 20240104, 20240105}, {1, 2, 3, 4});
    struct SCase {
        SDateRange range;
        std::vector<int32_t> dates;
    };
    const std::vector<SCase> cases = {
        {{0, 0}, {20240102, 20240103, 20240104, 20240105}},
        {{20240103, 20240104}, {20240103, 20240104}},
        {{20240104, 0}, {20240104, 20240105}},
        {{0, 20240102}, {20240102}},
        {{20240106, 0}, {}},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(SliceByDates(s, c.range).dates, c.dates) << c.range.from << "-" << c.range.to;
}

TEST(ChartSeriesTest, HistoryBarsPrecedeTheRangeAndDefineTheMovingAverages)
{
    SChartSeries s;
    for (int i = 0; i < 100; ++i)
        s.Append(20240000 + (i / 28 + 1) * 100 + i % 28 + 1, 1, 1, 1, static_cast<float>(i), 1);
    struct SCase {
        SDateRange range;
        std::size_t size, firstShown;
    };
    const std::vector<SCase> cases = {
        {{0, 0}, 100, 0},
        {{s.dates[80], 0}, 20 + 59, 59},
        {{s.dates[10], s.dates[19]}, 20, 10},
        {{20300101, 0}, 0, 0},
    };
    for (const SCase& c : cases) {
        const SChartSeries got = SliceWithHistory(s, c.range, 59);
        EXPECT_EQ(got.size(), c.size) << c.range.from;
        EXPECT_EQ(got.firstShown, c.firstShown) << c.range.from;
    }
    // With the history, the 60-day average is defined on the first bar shown.
    CChartModel model;
    model.SetSeries(SliceWithHistory(s, {s.dates[80], 0}, 59));
    EXPECT_EQ(model.First(), 59);
    EXPECT_EQ(model.Visible(), 20);
    EXPECT_DOUBLE_EQ(model.Ma(3, model.First()), (21 + 80) / 2.0);
}

TEST(ChartModelTest, CrossHairAndZoomStayOnTheBars)
{
    CChartModel model;
    model.SetSeries(MakeSeries("SHHQ600000", "PF", 20240102, 50, 10));
    EXPECT_EQ(model.First(), 0);
    EXPECT_EQ(model.Visible(), 50);
    EXPECT_EQ(model.Cross(), -1);

    // The first move shows the cross-hair on the last bar.
    model.MoveCross(-1);
    EXPECT_EQ(model.Cross(), 49);
    model.MoveCross(+5);
    EXPECT_EQ(model.Cross(), 49);

    model.ShowLast(20);
    EXPECT_EQ(model.First(), 30);
    EXPECT_EQ(model.Visible(), 20);
    // Moving left of the window scrolls it.
    for (int i = 0; i < 25; ++i)
        model.MoveCross(-1);
    EXPECT_EQ(model.Cross(), 24);
    EXPECT_EQ(model.First(), 24);
    model.MoveCross(-100);
    EXPECT_EQ(model.Cross(), 0);
    EXPECT_EQ(model.First(), 0);

    // Zooming keeps at least ten bars and at most all of them, and the
    // cross-hair inside the window.
    for (int i = 0; i < 20; ++i)
        model.Zoom(0.5);
    EXPECT_EQ(model.Visible(), 10);
    EXPECT_GE(model.Cross(), model.First());
    EXPECT_LT(model.Cross(), model.First() + model.Visible());
    for (int i = 0; i < 20; ++i)
        model.Zoom(2.0);
    EXPECT_EQ(model.Visible(), 50);
    EXPECT_EQ(model.First(), 0);

    model.SetCross(50);
    EXPECT_EQ(model.Cross(), -1);
    model.SetCross(3);
    EXPECT_EQ(model.Cross(), 3);
}

TEST(ChartModelTest, GoodsWithoutVolumeGetTheirDrawdownFromTheRunningPeak)
{
    CChartModel model;
    SChartSeries s;
    const float closes[] = {1000, 1100, 990, 1210, 1089};
    for (int i = 0; i < 5; ++i)
        s.Append(20240102 + i, closes[i], closes[i], closes[i], closes[i], 0);
    s.firstShown = 1; // the first bar only feeds the averages
    model.SetSeries(std::move(s));
    EXPECT_FALSE(model.HasVolume());
    EXPECT_TRUE(std::isnan(model.DrawdownPct(0)));
    EXPECT_DOUBLE_EQ(model.DrawdownPct(1), 0.0);
    EXPECT_NEAR(model.DrawdownPct(2), -10.0, 1e-9);
    EXPECT_DOUBLE_EQ(model.DrawdownPct(3), 0.0);
    EXPECT_NEAR(model.DrawdownPct(4), -10.0, 1e-9);

    model.SetSeries(MakeSeries("SHHQ600000", "PF", 20240102, 5, 10));
    EXPECT_TRUE(model.HasVolume());
}

// Counts the pixels of each colour asked for in a rendering of the model.
std::map<QRgb, int> PixelsOf(const CChartModel& model, const std::vector<QColor>& colours)
{
    QImage image(600, 400, QImage::Format_RGB32);
    QPainter painter(&image);
    CChartPainter(model).Paint(painter, image.rect());
    painter.end();
    std::map<QRgb, int> count;
    for (const QColor& c : colours)
        count[c.rgb()] = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            auto it = count.find(image.pixel(x, y));
            if (it != count.end())
                ++it->second;
        }
    return count;
}

// A goods whose bars are all open = high = low = close (the custom index)
// is a line of its closes, not a row of dashes; candles stay candles.
TEST(ChartModelTest, FlatBarsDrawAsALine)
{
    struct SCase {
        SChartSeries series;
        bool line;
    };
    SChartSeries index;
    for (int i = 0; i < 60; ++i) {
        const float c = 1000.0f + 5.0f * static_cast<float>(i % 9) + static_cast<float>(i);
        index.Append(20240102 + i, c, c, c, c, 0);
    }
    std::vector<SCase> cases;
    cases.push_back({index, true});
    cases.push_back({MakeSeries("SHHQ600000", "PF", 20240102, 60, 10), false});
    for (SCase& c : cases) {
        CChartModel model;
        model.SetSeries(c.series);
        EXPECT_EQ(model.IsLine(), c.line);
        auto pixels = PixelsOf(model, {CChartPainter::kLine, CChartPainter::kUp, CChartPainter::kDown});
        const int candles = pixels[CChartPainter::kUp.rgb()] + pixels[CChartPainter::kDown.rgb()];
        // The legend's and the axis' marks aside, which take a few.
        if (c.line) {
            EXPECT_GT(pixels[CChartPainter::kLine.rgb()], 300);
            EXPECT_LT(candles, 60);
        } else {
            EXPECT_GT(candles, 600);
            EXPECT_EQ(pixels[CChartPainter::kLine.rgb()], 0);
        }
    }
}

// The overlay starts with the series at the first bar shown, however far
// the view is zoomed in; its moves stay those of the overlay.
TEST(ChartModelTest, OverlayMeetsTheSeriesAtTheFirstVisibleBar)
{
    std::vector<int32_t> dates;
    std::vector<float> base, other;
    for (int i = 0; i < 200; ++i) {
        dates.push_back(20240102 + i);
        base.push_back(1000.0f + 3.0f * static_cast<float>(i));
        other.push_back(3000.0f - 2.0f * static_cast<float>(i));
    }
    CChartModel model;
    model.SetSeries(Closes(dates, base));
    model.SetOverlay(Closes(dates, other));
    for (int shown : {200, 120, 30}) {
        SCOPED_TRACE(shown);
        model.ShowLast(shown);
        const int first = model.First();
        EXPECT_NEAR(model.OverlayAt(first), base[static_cast<std::size_t>(first)], 1e-3);
        const int last = first + model.Visible() - 1;
        EXPECT_NEAR(model.OverlayAt(last) / model.OverlayAt(first),
                    other[static_cast<std::size_t>(last)] / other[static_cast<std::size_t>(first)], 1e-6);
    }
}

TEST(ChartModelTest, HomeShowsEveryBarAndEndTheRecentOnes)
{
    CChartWidget chart;
    chart.Model().SetSeries(MakeSeries("SHHQ600000", "PF", 20240102, 300, 10));
    chart.Model().ShowLast(CChartWidget::kRecentBars);
    QTest::keyClick(&chart, Qt::Key_Home);
    EXPECT_EQ(chart.Model().Visible(), 300);
    QTest::keyClick(&chart, Qt::Key_End);
    EXPECT_EQ(chart.Model().Visible(), CChartWidget::kRecentBars);
    EXPECT_EQ(chart.Model().First(), 300 - CChartWidget::kRecentBars);
}

// Degenerate charts still draw: no bars, one bar, flat prices, a cross-hair.
TEST(ChartModelTest, SmallAndFlatChartsRender)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    std::vector<SChartSeries> cases;
    cases.push_back({});
    cases.push_back(Closes({20240102}, {10}));
    cases.push_back(Closes({20240102, 20240103, 20240104}, {0, 0, 0}));
    cases.push_back(MakeSeries("SHHQ600000", "PF", 20240102, 3, 10));
    int n = 0;
    for (SChartSeries& s : cases) {
        CChartModel model;
        const bool empty = s.empty();
        model.SetSeries(std::move(s));
        if (!empty)
            model.SetCross(0);
        const QString file = QDir(tmp.path()).filePath(QString("c%1.png").arg(n++));
        std::string error;
        ASSERT_TRUE(RenderChartPng(model, QSize(300, 200), file, &error)) << error;
        EXPECT_FALSE(QImage(file).isNull());
        CChartPainter painter(model);
        EXPECT_EQ(painter.BarAtX(QRect(0, 0, 300, 200), -5), -1);
        if (!empty) {
            const int bar = painter.BarAtX(QRect(0, 0, 300, 200), 20);
            EXPECT_GE(bar, 0);
            EXPECT_LT(bar, model.BarCount());
        }
    }
}

TEST(GoodsMatcherTest, OffersBestMatchesFirst)
{
    const std::vector<SWizardEntry> catalogue = {
        {"SHHQ000001", "000001", "上证指数"}, {"SZHQ000001", "000001", "平安银行"},
        {"SHHQ600000", "600000", "浦发银行"}, {"SHHQ600036", "600036", "招商银行"},
        {"AIDX900001", "900001", "自定义指数"}, {"SZHQ300900", "300900", "广联航空"},
    };
    struct SCase {
        std::string typed;
        std::vector<std::string> codes;
    };
    const std::vector<SCase> cases = {
        {"900001", {"AIDX900001"}},
        {"6000", {"SHHQ600000", "SHHQ600036"}},
        {"600000", {"SHHQ600000"}},
        {"aidx", {"AIDX900001"}},
        {" 9000 ", {"AIDX900001"}},
        {"900", {"AIDX900001", "SZHQ300900"}},
        {"银行", {"SZHQ000001", "SHHQ600000", "SHHQ600036"}},
        {"自定义", {"AIDX900001"}},
        {"", {}},
        {"777", {}},
    };
    for (const SCase& c : cases) {
        std::vector<std::string> got;
        for (const SWizardEntry& e : MatchGoods(catalogue, c.typed, 10))
            got.push_back(e.fullCode);
        EXPECT_EQ(got, c.codes) << "typed '" << c.typed << "'";
    }
    EXPECT_EQ(MatchGoods(catalogue, "0", 2).size(), 2u);

    EXPECT_EQ(ResolveCode(catalogue, "900001"), "AIDX900001");
    EXPECT_EQ(ResolveCode(catalogue, "shhq000001"), "SHHQ000001");
    // Shared by two markets: the short code alone names neither.
    EXPECT_EQ(ResolveCode(catalogue, "000001"), "");
    EXPECT_EQ(ResolveCode(catalogue, "123456"), "");
}

TEST(ChartCommandTest, ParsesArgumentsAndRefusesBadOnes)
{
    SChartRequest r;
    std::string error;
    ASSERT_TRUE(ParseChartArgs({"900001", "--png", "a.png", "--from", "2024-01-02", "--to",
                                "20241231", "--overlay", "SHHQ000001", "--size", "800x600"},
                               &r, &error))
        << error;
    EXPECT_EQ(r.code, "900001");
    EXPECT_EQ(r.png, "a.png");
    EXPECT_EQ(r.overlay, "SHHQ000001");
    EXPECT_EQ(r.range.from, 20240102);
    EXPECT_EQ(r.range.to, 20241231);
    EXPECT_EQ(r.width, 800);
    EXPECT_EQ(r.height, 600);

    struct SCase {
        std::vector<std::string> args;
        const char* mentions;
    };
    const std::vector<SCase> bad = {
        {{"--png", "a.png"}, "goods code"},
        {{"600000"}, "--png"},
        {{"600000", "--png"}, "--png"},
        {{"600000", "--png", "a.png", "--from", "20240230"}, "--from"},
        {{"600000", "--png", "a.png", "--to", "2024"}, "--to"},
        {{"600000", "--png", "a.png", "--from", "20240301", "--to", "20240201"}, "--from"},
        {{"600000", "--png", "a.png", "--size", "10x10"}, "--size"},
        {{"600000", "--png", "a.png", "--colour"}, "--colour"},
        {{"600000", "600036", "--png", "a.png"}, "600036"},
    };
    for (const SCase& c : bad) {
        error.clear();
        EXPECT_FALSE(ParseChartArgs(c.args, &r, &error)) << c.mentions;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
    EXPECT_EQ(ParseChartDate("20240229"), 20240229);
    EXPECT_EQ(ParseChartDate("20230229"), 0);
}

// Bars through the module: a begin date asks for the range, none asks for
// the last bars; every record handed out comes back, whether whole or a copy.
TEST(ChartDataSourceTest, ModuleServedGoodsGivesBackEveryRecord)
{
    struct SCase {
        const char* what;
        SDateRange range;
        int byRange, lastN; // calls expected
        std::size_t shown, history;
    };
    // 40 bars: 20240102 .. 20240128, then 20240201 .. 20240213.
    const std::vector<SCase> cases = {
        {"whole series", {0, 0}, 0, 1, 40, 0},
        {"up to a date", {0, 20240110}, 0, 1, 9, 0},
        {"from a date, with the bars before it", {20240120, 0}, 1, 1, 22, 18},
        {"a range, with the bars before it", {20240105, 20240110}, 1, 1, 6, 3},
        {"a range around everything", {20200101, 20301231}, 1, 1, 40, 0},
        {"a range without bars", {20300101, 20301231}, 1, 0, 0, 0},
    };
    for (const SCase& c : cases) {
        CCountingHelper helper(MakeSeries("AIDX900001", "idx", 20240102, 40, 1000));
        CChartDataSource source(nullptr, [&helper](const std::string& code) {
            return code == "AIDX900001" ? SExternalGoods{&helper, "自定义指数"} : SExternalGoods{};
        });
        std::string error;
        const auto series = source.Load("AIDX900001", c.range, &error);
        EXPECT_EQ(helper.calls["GetDataByRange"], c.byRange) << c.what;
        EXPECT_EQ(helper.calls["GetDataLastN"], c.lastN) << c.what;
        EXPECT_GT(helper.handedOut, 0) << c.what;
        EXPECT_EQ(helper.freed, helper.handedOut) << c.what;
        if (c.shown == 0) {
            EXPECT_FALSE(series) << c.what;
            EXPECT_FALSE(error.empty()) << c.what;
            continue;
        }
        ASSERT_TRUE(series) << c.what << ": " << error;
        EXPECT_EQ(series->size() - series->firstShown, c.shown) << c.what;
        EXPECT_EQ(series->firstShown, c.history) << c.what;
        if (c.range.from != 0) {
            EXPECT_GE(series->dates[series->firstShown], c.range.from) << c.what;
        }
        EXPECT_EQ(series->fullCode, "AIDX900001");
        EXPECT_EQ(series->name, "自定义指数");
    }
}

TEST(ChartDataSourceTest, ModuleRefusalIsAnErrorAndLeaksNothing)
{
    CCountingHelper helper(MakeSeries("AIDX900001", "idx", 20240102, 10, 1000));
    helper.refuse = true;
    std::string error;
    EXPECT_FALSE(CChartDataSource::FromExternal(&helper, {}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(helper.freed, helper.handedOut);
}

TEST(ChartDataSourceTest, HostGoodsSeriesIsReleasedAndSliced)
{
    CFakeGoodsDirectory dir;
    auto& goods = dir.Add(MakeSeries("SHHQ600000", "PF", 20240102, 30, 10));
    CChartDataSource source(&dir, {});
    std::string error;
    auto s = source.Load("SHHQ600000", {20240105, 20240110}, &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->size(), 9u);
    EXPECT_EQ(s->firstShown, 3u);
    EXPECT_EQ(s->dates[s->firstShown], 20240105);
    EXPECT_EQ(goods.seriesAsked, goods.seriesReleased);
    EXPECT_FALSE(source.Load("SHHQ999999", {}, &error));
    EXPECT_NE(error.find("SHHQ999999"), std::string::npos);
    EXPECT_FALSE(source.Load("SHHQ600000", {20300101, 0}, &error));
}

// The custom index against the Shanghai index, rendered to a file: the PNG
// exists, has the chart's size and shows candles of both colours and the
// overlay line, not just a background.
TEST(ChartCommandTest, WritesANonBlankPng)
{
    windowtest::App();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    CFakeGoodsDirectory dir;
    dir.Add(MakeSeries("SHHQ000001", "SH", 20240102, 60, 3000));
    CCountingHelper helper(MakeSeries("AIDX900001", "idx", 20240102, 60, 1000));
    CChartDataSource source(&dir, [&helper](const std::string& code) {
        return code == "AIDX900001" ? SExternalGoods{&helper, "自定义指数"} : SExternalGoods{};
    });
    const std::vector<SWizardEntry> catalogue = {{"SHHQ000001", "000001", "SH"},
                                                 {"AIDX900001", "900001", "自定义指数"}};
    SChartRequest request;
    std::string error;
    const std::string file = QDir(tmp.path()).filePath("idx.png").toStdString();
    ASSERT_TRUE(ParseChartArgs({"900001", "--png", file, "--overlay", "SHHQ000001", "--size",
                                "640x400"},
                               &request, &error));
    std::ostringstream out, err;
    ASSERT_EQ(RunChartCommand(request, source, catalogue, out, err), 0) << err.str();
    EXPECT_NE(out.str().find(file), std::string::npos);
    EXPECT_EQ(helper.freed, helper.handedOut);

    QImage image(QString::fromStdString(file));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(640, 400));
    std::set<QRgb> colours;
    bool up = false, down = false, overlay = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y) & 0xFFFFFFu;
            colours.insert(c);
            up = up || c == (CChartPainter::kUp.rgb() & 0xFFFFFFu);
            down = down || c == (CChartPainter::kDown.rgb() & 0xFFFFFFu);
            overlay = overlay || c == (CChartPainter::kOverlay.rgb() & 0xFFFFFFu);
        }
    }
    EXPECT_GT(colours.size(), 8u);
    EXPECT_TRUE(up);
    EXPECT_TRUE(down);
    EXPECT_TRUE(overlay);

    // A code no goods has is bad input; a goods without bars is a failure.
    request.code = "SHHQ123456";
    std::ostringstream unknownErr;
    EXPECT_EQ(RunChartCommand(request, source, catalogue, out, unknownErr), 2);
    EXPECT_NE(unknownErr.str().find("no goods has the code SHHQ123456"), std::string::npos)
        << unknownErr.str();
    std::vector<SWizardEntry> withBarless = catalogue;
    withBarless.push_back({"SHHQ123456", "123456", "无日线"});
    EXPECT_EQ(RunChartCommand(request, source, withBarless, out, err), 1);
    // An unwritable file is bad input.
    request.code = "900001";
    request.png = QDir(tmp.path()).filePath("missing/dir/x.png").toStdString();
    EXPECT_EQ(RunChartCommand(request, source, catalogue, out, err), 2);
    // A device or FIFO is no image file: refused, left as it is.
    const std::string fifo = QDir(tmp.path()).filePath("fifo").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& target : {fifo, std::string("/dev/null")}) {
        request.png = target;
        std::ostringstream deviceErr;
        EXPECT_EQ(RunChartCommand(request, source, catalogue, out, deviceErr), 2) << target;
        EXPECT_NE(deviceErr.str().find("not a regular file"), std::string::npos) << deviceErr.str();
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));

    // A short code two markets share names neither; the user is told which.
    std::vector<SWizardEntry> shared = catalogue;
    shared.push_back({"SZHQ000001", "000001", "PA"});
    request.code = "000001";
    request.png = file;
    std::ostringstream sharedErr;
    EXPECT_EQ(RunChartCommand(request, source, shared, out, sharedErr), 2);
    EXPECT_NE(sharedErr.str().find("SHHQ000001, SZHQ000001"), std::string::npos)
        << sharedErr.str();
}

} // namespace
