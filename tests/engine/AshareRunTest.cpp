// Whole runs in the A-share mode over small markets: fees to the fen on the
// days the rules changed, the ChiNext limit before and after its reform,
// fills at the next open refused at a limit open, STAR lots, the limits of an
// ex-date from the ex-rights reference price, and a fill log that reconciles
// to the funds report's cash to the fen.
#include "common/Text.h"
#include "engine/AshareRules.h"
#include "engine/CalcEngine.h"
#include "tests/support/Builders.h"
#include "tests/support/EngineTestMarket.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using enginetest::CEngineTestMarket;
using engine::EFillKind;
using engine::SFill;

SCalcSettings AshareSettings(int32_t begin, uint32_t positions, uint8_t fills = kFillsSameClose)
{
    SCalcSettings s = builders::BasicSettings(begin, positions);
    s.condition.switchPeriod = kPeriodDaily;
    s.ashare = engine::DefaultAshareRules();
    s.ashare.fills = fills;
    return s;
}

struct SRun {
    std::vector<SFill> fills;
    SRunSummary summary;
};

SRun RunOn(CEngineTestMarket& market, const SCalcSettings& settings)
{
    CCalcEngine engine(market.Services());
    engine.SetSettings(settings);
    engine.SetBoard(market.Board());
    engine.RunSimulation(nullptr);
    return {engine.Fills(), engine.LastRun()};
}

// Two flat stocks whose ranks swap every day, so that a daily switch sells
// the one and buys the other each day.
void Alternating(CEngineTestMarket& market, const char* a, const char* b, float close)
{
    const std::size_t n = market.CalendarDates().size();
    std::vector<float> va(n), vb(n);
    for (std::size_t i = 0; i < n; ++i) {
        va[i] = i % 2 == 0 ? 2.0f : 1.0f;
        vb[i] = i % 2 == 0 ? 1.0f : 2.0f;
    }
    market.Stock(a, "甲股份", std::vector<float>(n, close)).Values(a, builders::kValueField, va).AddToBoard(a);
    market.Stock(b, "乙股份", std::vector<float>(n, close)).Values(b, builders::kValueField, vb).AddToBoard(b);
}

std::vector<const SFill*> OfKind(const std::vector<SFill>& fills, EFillKind kind)
{
    std::vector<const SFill*> out;
    for (const SFill& f : fills)
        if (f.kind == kind)
            out.push_back(&f);
    return out;
}

// The orders and refusals of a log, without the money moved beside them.
std::vector<SFill> Orders(const std::vector<SFill>& fills)
{
    std::vector<SFill> out;
    for (const SFill& f : fills)
        if (f.kind != EFillKind::moneyIn && f.kind != EFillKind::moneyOut)
            out.push_back(f);
    return out;
}

double Fen(double yuan)
{
    return std::floor(yuan * 100.0 + 0.5 + 1e-7) / 100.0;
}

// The published rates of a sale on each day, written out apart from the
// rulebook: stamp duty; the transfer fee on face value (0.3‰ of one yuan a
// share, Shanghai before 2015-08-01) or on turnover.
struct SSaleRates {
    int32_t date;
    double stamp, faceFee, turnoverFee;
};

TEST(AshareRun, SalesPayTheFeesOfTheirDayToTheFen)
{
    const std::vector<int32_t> dates = {20080422, 20080423, 20080424, 20080918, 20080919, 20150731,
                                        20150803, 20220428, 20220429, 20230825, 20230828, 20230829, 20230830};
    CEngineTestMarket market;
    market.Calendar(dates);
    Alternating(market, "SHHQ600000", "SHHQ600004", 10.0f);
    const SRun run = RunOn(market, AshareSettings(dates[0], 1));

    // The first day buys with the whole million at 10.00 after 3‰ stamp
    // duty on the buy, 2.5‱ commission and 0.3‰ of face value: 99 600
    // shares for 996 000 + 249.00 + 2 988.00 + 29.88, leaving 733.12.
    const auto buys = OfKind(run.fills, EFillKind::buy);
    ASSERT_FALSE(buys.empty());
    EXPECT_EQ(buys[0]->date, 20080422);
    EXPECT_EQ(buys[0]->shares, 99600);
    EXPECT_DOUBLE_EQ(buys[0]->commission, 249.00);
    EXPECT_DOUBLE_EQ(buys[0]->stampDuty, 2988.00);
    EXPECT_DOUBLE_EQ(buys[0]->transferFee, 29.88);
    EXPECT_DOUBLE_EQ(buys[0]->cashAfter, 733.12);
    // The next day sells them: 996 000 less the same fees is 992 733.12.
    const auto sales = OfKind(run.fills, EFillKind::sell);
    ASSERT_FALSE(sales.empty());
    EXPECT_EQ(sales[0]->date, 20080423);
    EXPECT_DOUBLE_EQ(sales[0]->net, 992733.12);
    EXPECT_DOUBLE_EQ(sales[0]->cashAfter, 993466.24);

    const SSaleRates rates[] = {
        {20080423, 0.003, 0.0003, 0}, {20080424, 0.001, 0.0003, 0}, {20080918, 0.001, 0.0003, 0},
        {20080919, 0.001, 0.0003, 0}, {20150731, 0.001, 0.0003, 0}, {20150803, 0.001, 0, 0.00002},
        {20220428, 0.001, 0, 0.00002}, {20220429, 0.001, 0, 0.00001}, {20230825, 0.001, 0, 0.00001},
        {20230828, 0.0005, 0, 0.00001}, {20230829, 0.0005, 0, 0.00001},
    };
    ASSERT_EQ(sales.size(), std::size(rates));
    for (std::size_t i = 0; i < sales.size(); ++i) {
        const SFill& f = *sales[i];
        const SSaleRates& r = rates[i];
        ASSERT_EQ(f.date, r.date);
        const double turnover = double(f.shares) * 10.0;
        EXPECT_DOUBLE_EQ(f.stampDuty, Fen(turnover * r.stamp)) << f.date;
        EXPECT_DOUBLE_EQ(f.transferFee, Fen(double(f.shares) * r.faceFee + turnover * r.turnoverFee))
            << f.date;
        EXPECT_DOUBLE_EQ(f.commission, Fen(std::max(turnover * 0.00025, 5.0))) << f.date;
        EXPECT_DOUBLE_EQ(f.net, Fen(turnover - f.commission - f.stampDuty - f.transferFee)) << f.date;
    }
    // No stamp duty on buys from 2008-09-19.
    for (const SFill* b : buys) {
        if (b->date >= 20080919) {
            EXPECT_EQ(b->stampDuty, 0.0) << b->date;
        }
    }

    // The figures' fee total is the log's.
    double fees = 0;
    for (const SFill& f : run.fills)
        fees += f.commission + f.stampDuty + f.transferFee;
    EXPECT_NEAR(run.summary.feesPaid, fees, 1e-6);
}

// A ChiNext stock up 15 % on the day it is to be bought: beyond the 10 %
// limit before 2020-08-24, inside the 20 % one from then on.
struct SChiNextCase {
    int32_t previous, day;
    bool bought;
};

TEST(AshareRun, ChiNextFifteenPercentBeforeAndAfterItsReform)
{
    const SChiNextCase cases[] = {{20200820, 20200821, false}, {20200821, 20200824, true}};
    for (const SChiNextCase& c : cases) {
        CEngineTestMarket market;
        market.Calendar({c.previous, c.day, c.day + 1});
        market.Stock("SZHQ300750", "宁德时代", {10.00f, 11.50f, 11.50f})
            .Value("SZHQ300750", builders::kValueField, 1.0f)
            .AddToBoard("SZHQ300750");
        const auto orders = Orders(RunOn(market, AshareSettings(c.day, 1)).fills);
        ASSERT_FALSE(orders.empty()) << c.day;
        const SFill& first = orders.front();
        EXPECT_EQ(first.date, c.day);
        if (c.bought) {
            EXPECT_EQ(first.kind, EFillKind::buy) << c.day;
        } else {
            EXPECT_EQ(first.kind, EFillKind::refused) << c.day;
            EXPECT_EQ(first.note, "涨停不买");
        }
    }
}

// A STAR stock 30 % up on its second bar: on a listing's 2nd to 5th day it
// has no limit and is bought; a stock that trades from the calendar's first
// day shows no listing in the data, and the 20 % limit refuses the buy.
TEST(AshareRun, AListingsFirstDaysHaveNoLimitWhereTheRulebookSaysSo)
{
    struct SCase {
        const char* what;
        std::vector<float> closes;
        bool bought;
    };
    const float none = enginetest::kNoBar;
    const SCase cases[] = {
        {"listed on the third day", {none, none, 30.00f, 39.00f, 39.00f}, true},
        {"trading from the first day", {30.00f, 30.00f, 30.00f, 39.00f, 39.00f}, false},
    };
    const auto dates = enginetest::Weekdays(20240102, 5);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CEngineTestMarket market;
        market.Calendar(dates);
        market.Stock("SHHQ688001", "华兴源创", c.closes)
            .Value("SHHQ688001", builders::kValueField, 1.0f)
            .AddToBoard("SHHQ688001");
        const auto orders = Orders(RunOn(market, AshareSettings(dates[3], 1)).fills);
        ASSERT_FALSE(orders.empty());
        EXPECT_EQ(orders.front().date, dates[3]);
        EXPECT_EQ(orders.front().kind, c.bought ? EFillKind::buy : EFillKind::refused);
        if (!c.bought) {
            EXPECT_EQ(orders.front().note, "涨停不买");
        }
    }
}

TEST(AshareRun, StarStocksBuyTwoHundredThenSingleShares)
{
    const auto dates = enginetest::Weekdays(20240102, 3);
    CEngineTestMarket market;
    market.Calendar(dates);
    market.Stock("SHHQ688001", "华兴源创", std::vector<float>(3, 37.00f))
        .Value("SHHQ688001", builders::kValueField, 1.0f)
        .AddToBoard("SHHQ688001");
    SCalcSettings s = AshareSettings(dates[0], 1);
    s.configure.totalCapital = 10000.0; // 270 shares at 37.00 cost 9 990 + 5 + 0.10
    const SRun run = RunOn(market, s);
    const auto buys = OfKind(run.fills, EFillKind::buy);
    ASSERT_EQ(buys.size(), 1u);
    EXPECT_EQ(buys[0]->shares, 270);
    EXPECT_DOUBLE_EQ(buys[0]->cashAfter, 4.90);

    // 7 000 yuan buys no 200 shares at 37.00: 不足一手.
    s.configure.totalCapital = 7000.0;
    const auto small = Orders(RunOn(market, s).fills);
    EXPECT_TRUE(OfKind(small, EFillKind::buy).empty());
    ASSERT_FALSE(small.empty());
    EXPECT_EQ(small.front().note, "不足一手");
}

TEST(AshareRun, NextOpenFillsAreRefusedAtALimitOpen)
{
    const auto dates = enginetest::Weekdays(20240102, 5);
    CEngineTestMarket market;
    market.Calendar(dates);
    market.Stock("SHHQ600000", "浦发银行", std::vector<float>(5, 10.00f))
        .Value("SHHQ600000", builders::kValueField, 1.0f)
        .AddToBoard("SHHQ600000");
    // Decided at the close of day 0; day 1 opens at the upper limit (10 %
    // over 10.00), day 2 at 10.50.
    market.Open("SHHQ600000", dates[1], 11.00f, 10.00f);
    market.Open("SHHQ600000", dates[2], 10.50f, 10.00f);
    const auto orders = Orders(RunOn(market, AshareSettings(dates[0], 1, kFillsNextOpen)).fills);
    ASSERT_GE(orders.size(), 2u);
    EXPECT_EQ(orders[0].date, dates[1]); // nothing trades on the deciding day
    EXPECT_EQ(orders[0].kind, EFillKind::refused);
    EXPECT_EQ(orders[0].note, "涨停不买");
    EXPECT_DOUBLE_EQ(orders[0].price, 11.00);
    EXPECT_EQ(orders[1].date, dates[2]);
    EXPECT_EQ(orders[1].kind, EFillKind::buy);
    EXPECT_DOUBLE_EQ(orders[1].price, 10.50);
}

TEST(AshareRun, NextOpenSaleIsRefusedAtALowerLimitOpen)
{
    const auto dates = enginetest::Weekdays(20240102, 4);
    CEngineTestMarket market;
    market.Calendar(dates);
    Alternating(market, "SHHQ600000", "SHHQ600004", 10.00f);
    // Bought at day 1's open, to be sold at day 2's, which opens at -10 %.
    market.Open("SHHQ600000", dates[2], 9.00f, 10.00f);
    const auto orders = Orders(RunOn(market, AshareSettings(dates[0], 1, kFillsNextOpen)).fills);
    std::vector<const SFill*> day2;
    for (const SFill& f : orders)
        if (f.date == dates[2])
            day2.push_back(&f);
    ASSERT_EQ(day2.size(), 1u);
    EXPECT_EQ(day2[0]->kind, EFillKind::refused);
    EXPECT_EQ(day2[0]->note, "跌停不卖");
    EXPECT_EQ(day2[0]->code, "SHHQ600000");
}

TEST(AshareRun, MoneyThatCameInBeforeTheTradesStaysInTheBooks)
{
    // A dividend paid today is in the settled cash the day's trades start
    // from; the account's books keep it.
    const auto dates = enginetest::Weekdays(20240102, 3);
    CEngineTestMarket market;
    market.Calendar(dates);
    CCalcEngine engine(market.Services());
    engine.SetSettings(AshareSettings(dates[0], 1));
    engine.OpenAshareAccount(100.00);
    double cash = 1234.56;
    CCalcEngine::HoldList old, out;
    engine.TradeToTargets(0, dates[1], cash, old, {}, out);
    double settled = 1234.56, fixed = 0, equity = 0;
    engine.SettleDay(dates[1], 0, 0, settled, fixed, equity, old, out);
    EXPECT_DOUBLE_EQ(settled, 1234.56);
    EXPECT_DOUBLE_EQ(equity, 1234.56);
}

// On an ex-date the limits start from the ex-rights reference price, not from
// the close before: after a 10送10 from 10.00 the reference is 5.00 (limits
// 4.50 and 5.50), after a 10派10 it is 9.00 (8.10 and 9.90). From the close
// before, the limits would be 9.00 and 11.00: the sale at 5.00 would be
// refused as limit-down and the buys at 5.50 and 9.90 would go through. A
// stock suspended over its ex-date takes the reference price on the day it
// trades again (its bar before is older than the calendar's day before).
struct SExDateCase {
    const char* what;
    bool held;            // A is held from day 1 and sold on day 2; else bought then
    double cash, bonus;   // the action on day 2: per share
    double closeAfter;    // A's close from day 2 on, the price its order goes at
    bool suspended;       // A has no bar on day 2: it is bought on day 3
    EFillKind kind;       // A's order on the day it trades
    const char* note;
};

TEST(AshareRun, AnExDatesLimitsStartFromTheExRightsReferencePrice)
{
    const SExDateCase cases[] = {
        {"sold at the reference price", true, 0, 1.0, 5.00, false, EFillKind::sell, ""},
        {"sold at the reference's lower limit", true, 0, 1.0, 4.50, false, EFillKind::refused, "跌停不卖"},
        {"bought at the reference's upper limit after a bonus", false, 0, 1.0, 5.50, false,
         EFillKind::refused, "涨停不买"},
        {"bought at the reference's upper limit after a dividend", false, 1.0, 0, 9.90, false,
         EFillKind::refused, "涨停不买"},
        {"bought a fen under it", false, 1.0, 0, 9.89, false, EFillKind::buy, ""},
        {"bought after a suspension over the ex-date", false, 0, 1.0, 5.50, true, EFillKind::refused,
         "涨停不买"},
    };
    for (const SExDateCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto dates = enginetest::Weekdays(20240102, 5);
        const int trade = c.suspended ? 3 : 2;
        const auto after = static_cast<float>(c.closeAfter);
        std::vector<float> closes = {10.00f, 10.00f, after, after, after};
        if (c.suspended)
            closes[2] = enginetest::kNoBar;
        // A ranks first on day 1 when held, else from the day it is bought;
        // B the other days.
        std::vector<float> va(5, 1.0f), vb(5, 2.0f);
        for (int i = 1; i < 5; ++i)
            if (c.held ? i == 1 : i >= trade)
                std::swap(va[i], vb[i]);
        terminal::SCorporateAction action;
        action.exDate = dates[2];
        action.cashPerShare = c.cash;
        action.bonusPerShare = c.bonus;
        CEngineTestMarket market;
        market.Calendar(dates);
        market.Stock("SHHQ600000", "浦发银行", closes)
            .Values("SHHQ600000", builders::kValueField, va)
            .AddToBoard("SHHQ600000")
            .Action("SHHQ600000", action);
        market.Stock("SHHQ600004", "白云机场", std::vector<float>(5, 10.00f))
            .Values("SHHQ600004", builders::kValueField, vb)
            .AddToBoard("SHHQ600004");
        const auto orders = Orders(RunOn(market, AshareSettings(dates[1], 1)).fills);
        const SFill* order = nullptr; // A's first order of the day, past its new shares
        for (const SFill& f : orders)
            if (f.date == dates[trade] && f.code == "SHHQ600000" && f.kind != EFillKind::bonusShares &&
                f.kind != EFillKind::dividend && !order)
                order = &f;
        ASSERT_NE(order, nullptr);
        EXPECT_EQ(order->kind, c.kind);
        EXPECT_EQ(order->note, c.note);
        EXPECT_EQ(order->price, c.closeAfter); // in fen, as quoted, not the float's 9.8900003
    }
}

// The funds report's rows by date: {机动资金, 固收}.
std::map<int32_t, std::string> FundsCash(const std::string& gbk)
{
    std::map<int32_t, std::string> cash;
    std::istringstream in(gbk);
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, ',');)
            f.push_back(cell);
        if (f.size() == 6)
            cash[std::stoi(f[0])] = f[3];
    }
    return cash;
}

TEST(AshareRun, FillLogReconcilesToTheFundsReportToTheFen)
{
    testsupport::CTempFolder dir("ashare-run");
    const auto dates = enginetest::Weekdays(20230801, 40);
    CEngineTestMarket market;
    market.SetHomeDir(dir.Path().string());
    market.Calendar(dates);
    // Four stocks with moving prices and ranks, two positions, the single
    // stock rule trimming and topping up.
    const char* codes[] = {"SHHQ600000", "SZHQ000001", "SZHQ300750", "SHHQ688001"};
    for (int k = 0; k < 4; ++k) {
        std::vector<float> closes, values;
        for (std::size_t i = 0; i < dates.size(); ++i) {
            closes.push_back(10.0f + static_cast<float>((i * (k + 3)) % 7) * 0.37f + k);
            values.push_back(static_cast<float>((i + k * 5) % 11));
        }
        market.Stock(codes[k], "股票" + std::to_string(k), closes)
            .Values(codes[k], builders::kValueField, values)
            .AddToBoard(codes[k]);
    }
    SCalcSettings s = AshareSettings(dates[0], 2);
    s.condition.switchPeriod = kPeriodWeekly;
    s.condition.stockDeviationPct = 3.0f;
    s.configure.fixedEquityPct = 60.0f;
    s.condition.writeHoldingsReport = 1;
    const std::string report = (dir / "pool.csv").string();
    std::strcpy(s.condition.holdingsReportPath, report.c_str());
    const SRun run = RunOn(market, s);
    ASSERT_TRUE(run.summary.saved) << run.summary.saveError;
    ASSERT_GT(OfKind(run.fills, EFillKind::sell).size(), 3u);

    std::ifstream fundsFile(dir / "900001资金状况.txt", std::ios::binary);
    std::stringstream funds;
    funds << fundsFile.rdbuf();
    const auto cash = FundsCash(funds.str());
    ASSERT_EQ(cash.size(), dates.size() - 1);

    // From an empty account, every row moves the cash by its net amount to
    // the fen: orders, and the budgets of new positions coming in; the last
    // row of a day leaves the cash the funds report shows for that day.
    double previous = 0;
    std::map<int32_t, double> lastOfDay;
    for (const SFill& f : run.fills) {
        if (f.kind == EFillKind::refused)
            continue;
        EXPECT_DOUBLE_EQ(f.cashAfter, Fen(previous + f.net)) << f.date << " " << f.code;
        EXPECT_DOUBLE_EQ(f.cashAfter, Fen(f.cashAfter));
        previous = f.cashAfter;
        lastOfDay[f.date] = f.cashAfter;
    }
    ASSERT_FALSE(OfKind(run.fills, EFillKind::moneyIn).empty());
    for (const auto& [day, after] : lastOfDay) {
        ASSERT_TRUE(cash.count(day)) << day;
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", after);
        EXPECT_EQ(cash.at(day), text) << day;
    }

    // The fill log beside the reports holds the same orders.
    std::ifstream logFile(dir / "900001成交记录.csv", std::ios::binary);
    std::stringstream log;
    log << logFile.rdbuf();
    EXPECT_EQ(log.str(), common::Utf8ToGbk(engine::FillLogText(run.fills)));
    EXPECT_EQ(run.summary.fillLog, common::Utf8ToGbk((dir / "900001成交记录.csv").string()));
}

} // namespace
