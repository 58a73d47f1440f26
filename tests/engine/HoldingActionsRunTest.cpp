// Whole runs over a stock with a corporate action: in the A-share mode the
// ex-date costs nothing (a 10-for-10 bonus issue leaves the index flat, a
// cash dividend costs only its tax), each event is in the run's fills with
// the cash the books hold after it; without the mode, or on a host that
// lists no actions, the ex-date is the plain rules' loss.
//
// In the mode the account's fees are the rulebook's and the mode's own
// commission, which these runs leave at none: a buy in 2024 costs only the
// transfer fee, 0.01‰ of its turnover to the fen (from 2022-04-29). So the
// budget of 1,000,000.00 buys 999 lots at 10.00 (999,000.00 + 9.99), not
// 1,000 (1,000,000.00 + 10.00), and 990.01 stays free.
#include "engine/CalcEngine.h"
#include "index/YieldItem.h"
#include "tests/support/CapturedRun.h"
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
    std::vector<engine::SFill> log;   // every row of the fill log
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
            settings.ashare.commissionRate = 0;
            settings.ashare.minCommission = 0;
        }
        CCalcEngine engine(services);
        engine.SetSettings(settings);
        engine.SetBoard(market.Board());
        support::SCapturedRun run = support::RunCapturing(engine);
        SRunResult result;
        result.series = std::move(run.series);
        std::istringstream lines(run.funds);
        std::string line;
        std::getline(lines, line); // header
        while (std::getline(lines, line))
            result.funds.push_back(line);
        result.log = engine.Fills();
        // The corporate actions' fills apart from the orders'.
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
    // The free cash after the last row of the fill log on date.
    static double LastCashOn(const SRunResult& r, int32_t date)
    {
        double cash = -1;
        for (const engine::SFill& f : r.log)
            if (f.date == date)
                cash = f.cashAfter;
        return cash;
    }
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
    EXPECT_EQ(on.fills[0].shares, 99900); // every share held: the 999 lots bought
    // New shares move no cash: the row shows the cash of the close before.
    EXPECT_EQ(Fen(on.fills[0].cashAfter), FundsColumn(on, kExDay - 1, 3));
    EXPECT_EQ(FundsColumn(on, kExDay - 1, 3), "990.01");
    // At the halved price the single-stock rule tops the holding up with the
    // free cash: 100 shares at 5.00 for 500.00 + 0.01, leaving 490.00, which
    // the funds report shows as the day's last row of the log does.
    EXPECT_EQ(FundsColumn(on, kExDay, 3), "490.00");
    EXPECT_EQ(Fen(LastCashOn(on, dates[kExDay])), "490.00");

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
// dividend is tax, and that is all the ex-date costs besides the fee of the
// day's buy. The fill's cash is the funds report's cash of the day before
// with the dividend added; the single-stock rule then puts the cash back
// into the stock (without a commission here, so the day's total shows the
// tax and that buy's transfer fee alone).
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
    EXPECT_EQ(paid.shares, 99900);
    EXPECT_EQ(Fen(paid.net), "19980.00"); // 99900 x 0.25 = 24975.00, less 20 %: 4995.00
    EXPECT_EQ(paid.note, "10派2.5，税前24975.00元，扣税4995.00元");
    EXPECT_EQ(Fen(paid.cashAfter), Fen(Cash(r, kExDay - 1) + paid.net)); // 990.01 + 19980.00
    // 20970.01 buys 21 lots at 9.75: 20475.00 + 0.20 (0.20475), leaving 494.81.
    EXPECT_EQ(FundsColumn(r, kExDay, 3), "494.81");
    EXPECT_EQ(Fen(LastCashOn(r, dates[kExDay])), "494.81");
    const double before = std::stod(FundsColumn(r, kExDay - 1, 5));
    const double after = std::stod(FundsColumn(r, kExDay, 5));
    EXPECT_EQ(Fen(before - after), "4995.20"); // the tax and the buy's fee
}

// A pay date after the ex-date: the value drops on the ex-date and the cash
// arrives on the pay date, to the shares held on the record date (not to
// those the single-stock rule buys on the ex-date).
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
    // Paid over a month after buying: 10 % of 99900 x 0.25 = 24975.00.
    EXPECT_EQ(r.fills[0].shares, 99900);
    EXPECT_EQ(Fen(r.fills[0].net), "22477.50");
    // Nothing arrives on the ex-date: the cash moves by the day's buy alone,
    // 100 shares at 9.75 for 975.00 + 0.01 out of 990.01.
    EXPECT_EQ(Fen(Cash(r, kExDay - 1)), "990.01");
    EXPECT_EQ(Fen(Cash(r, kExDay)), "15.00");
    const int pay = 25;
    ASSERT_EQ(dates[pay], 20240206);
    EXPECT_EQ(Fen(r.fills[0].cashAfter), Fen(Cash(r, pay - 1) + r.fills[0].net)); // 22492.50
    // The pay date's buy of 23 lots at 9.75 costs 22425.00 + 0.22 (0.22425).
    EXPECT_EQ(FundsColumn(r, pay, 3), "67.28");
    EXPECT_EQ(Fen(LastCashOn(r, 20240206)), "67.28");
    const double before = std::stod(FundsColumn(r, pay - 1, 5));
    const double after = std::stod(FundsColumn(r, pay, 5));
    EXPECT_EQ(Fen(after - before), "22477.28"); // the dividend less the buy's fee
}

} // namespace
