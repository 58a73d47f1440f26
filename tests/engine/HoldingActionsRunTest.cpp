// Whole runs over a stock with a corporate action: in the A-share mode the
// ex-date costs nothing (a 10-for-10 bonus issue leaves the index flat, a
// cash dividend costs only its tax), each event is in the run's fills with
// the cash the funds report shows; without the mode, or on a host that
// lists no actions, the ex-date is the plain rules' loss.
#include "engine/CalcEngine.h"
#include "index/YieldItem.h"
#include "tests/support/Builders.h"
#include "tests/support/CommandStreams.h"
#include "tests/support/EngineTestMarket.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using enginetest::CEngineTestMarket;

constexpr int kDays = 40;
constexpr int kExDay = 20; // 2024-01-30

struct SRunResult {
    std::vector<SYieldItem> series;
    std::vector<std::string> funds; // the funds report's lines after its header
    std::vector<engine::SFill> fills; // dividends and new shares
};

// One stock at 10.00 bought on the run's first day (2024-01-03), with action on day kExDay and
// the close after it from then on.
class HoldingActionsRunTest : public ::testing::Test {
protected:
    void Make(const terminal::SCorporateAction& action, float closeAfter)
    {
        dates = enginetest::Weekdays(20240102, kDays);
        std::vector<float> closes(kDays, 10.0f);
        for (int i = kExDay; i < kDays; ++i)
            closes[i] = closeAfter;
        terminal::SCorporateAction a = action;
        a.exDate = dates[kExDay];
        market.Calendar(dates);
        market.Stock("SHHQ600036", "招商银行", closes);
        market.Value("SHHQ600036", builders::kValueField, 1.0f);
        market.AddToBoard("SHHQ600036");
        market.Action("SHHQ600036", a);
    }

    SRunResult Run(bool mode, bool hostActions = true)
    {
        SEngineHost services = market.Services();
        if (!hostActions)
            services.actions = nullptr;
        // From the second day: a first bar has no close before it to buy against.
        SCalcSettings settings = builders::BasicSettings(dates[1], 1);
        settings.condition.equityFeeBp = feeBp;
        settings.condition.writeHoldingsReport = 1;
        if (mode) {
            settings.ashare.version = kAshareRulesVersion;
            settings.ashare.enabled = 1;
        }
        CCalcEngine engine(services);
        engine.SetSettings(settings);
        engine.SetBoard(market.Board());
        SRunResult result;
        support::CCapture holdings, funds;
        SRunOutputs outputs;
        outputs.writeIndexFile = false;
        outputs.series = &result.series;
        outputs.holdingsReport = holdings.File();
        outputs.fundsReport = funds.File();
        engine.SetOutputs(outputs);
        engine.RunSimulation(nullptr);
        std::istringstream lines(funds.Text());
        std::string line;
        std::getline(lines, line); // header
        while (std::getline(lines, line))
            result.funds.push_back(line);
        // The corporate actions' fills; the orders' own are not this test's.
        for (const engine::SFill& f : engine.Fills())
            if (f.kind == engine::EFillKind::dividend || f.kind == engine::EFillKind::bonusShares)
                result.fills.push_back(f);
        return result;
    }

    // Column k of the funds report on calendar day i (0 date, 3 free cash,
    // 5 total); its rows start on day 1.
    static std::string FundsColumn(const SRunResult& r, int i, int k)
    {
        std::istringstream cells(r.funds.at(static_cast<std::size_t>(i - 1)));
        std::string cell;
        for (int c = 0; c <= k; ++c)
            std::getline(cells, cell, ',');
        return cell;
    }
    static double Cash(const SRunResult& r, int i) { return std::stod(FundsColumn(r, i, 3)); }
    static std::string Fen(double yuan)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", yuan);
        return text;
    }

    CEngineTestMarket market;
    std::vector<int32_t> dates;
    uint32_t feeBp = 10;
};

TEST_F(HoldingActionsRunTest, ATenForTenBonusIssueLeavesTheIndexFlat)
{
    terminal::SCorporateAction bonus;
    bonus.bonusPerShare = 1.0;
    Make(bonus, 5.0f);

    const SRunResult on = Run(true);
    // The series starts on day 1: its item i - 1 is day i.
    ASSERT_EQ(on.series.size(), static_cast<std::size_t>(kDays - 2));
    EXPECT_EQ(on.series[kExDay - 1].fClose, on.series[kExDay - 2].fClose);
    EXPECT_EQ(on.series.back().fClose, on.series[kExDay - 2].fClose);
    ASSERT_EQ(on.fills.size(), 1u);
    EXPECT_EQ(on.fills[0].kind, engine::EFillKind::bonusShares);
    EXPECT_EQ(on.fills[0].date, dates[kExDay]);
    EXPECT_EQ(on.fills[0].shares, 99900); // every share held: 999 lots of 1,000,000 at 10.01
    EXPECT_EQ(Fen(on.fills[0].cashAfter), FundsColumn(on, kExDay, 3));

    // The plain rules, and the mode on a host that lists no actions: the
    // ex-date halves the holding's value.
    struct SCase {
        const char* what;
        bool mode, hostActions;
    };
    const SCase plain[] = {{"mode off", false, true}, {"no actions from the host", true, false}};
    for (const SCase& c : plain) {
        SCOPED_TRACE(c.what);
        const SRunResult r = Run(c.mode, c.hostActions);
        ASSERT_EQ(r.series.size(), static_cast<std::size_t>(kDays - 2));
        EXPECT_LT(r.series[kExDay - 1].fClose, 0.51f * r.series[kExDay - 2].fClose);
        EXPECT_TRUE(r.fills.empty());
    }
}

// Bought on 2024-01-03, paid on 2024-01-30: within a month, 20 % of the
// dividend is tax, and that is all the ex-date costs. The fill's cash is the
// funds report's cash of the day before with the dividend added; the
// single-stock rule then puts the cash back into the stock (without a fee
// here, so the day's total shows the tax alone).
TEST_F(HoldingActionsRunTest, ACashDividendIsCreditedLessTheTaxOfTheHoldingPeriod)
{
    feeBp = 0;
    terminal::SCorporateAction dividend;
    dividend.cashPerShare = 0.25;
    Make(dividend, 9.75f);

    const SRunResult r = Run(true);
    ASSERT_EQ(r.fills.size(), 1u);
    const engine::SFill& paid = r.fills[0];
    EXPECT_EQ(paid.kind, engine::EFillKind::dividend);
    EXPECT_EQ(paid.date, dates[kExDay]);
    EXPECT_EQ(paid.shares, 100000);
    EXPECT_EQ(Fen(paid.net), "20000.00"); // 25000.00 less 5000.00
    EXPECT_EQ(paid.note, "10派2.5，税前25000.00元，扣税5000.00元");
    EXPECT_EQ(Fen(paid.cashAfter), Fen(Cash(r, kExDay - 1) + paid.net));
    const double before = std::stod(FundsColumn(r, kExDay - 1, 5));
    const double after = std::stod(FundsColumn(r, kExDay, 5));
    EXPECT_EQ(Fen(before - after), "5000.00");
}

// A pay date after the ex-date: the value drops on the ex-date and the cash
// arrives on the pay date, to the shares held on the record date.
TEST_F(HoldingActionsRunTest, ADividendWithAPayDateArrivesOnIt)
{
    feeBp = 0;
    terminal::SCorporateAction dividend;
    dividend.cashPerShare = 0.25;
    dividend.payDate = 20240206;
    Make(dividend, 9.75f);

    const SRunResult r = Run(true);
    ASSERT_EQ(r.fills.size(), 1u);
    EXPECT_EQ(r.fills[0].date, 20240206);
    // Paid over a month after buying: 10 %.
    EXPECT_EQ(Fen(r.fills[0].net), "22500.00");
    EXPECT_EQ(Cash(r, kExDay), Cash(r, kExDay - 1));
    const int pay = 25;
    ASSERT_EQ(dates[pay], 20240206);
    EXPECT_EQ(Fen(r.fills[0].cashAfter), Fen(Cash(r, pay - 1) + r.fills[0].net));
    const double before = std::stod(FundsColumn(r, pay - 1, 5));
    const double after = std::stod(FundsColumn(r, pay, 5));
    EXPECT_EQ(Fen(after - before), "22500.00");
}

} // namespace
