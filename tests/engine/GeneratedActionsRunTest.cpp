// The sample market with corporate actions (`generate --actions`): a run in
// the A-share mode holding a stock over its bonus or capitalisation issue
// moves on the ex-date only as the stock moved from its reference price;
// under the plain rules the same day shows the issue as a loss.
#include "common/Text.h"
#include "engine/CalcEngine.h"
#include "engine/HoldingActions.h"
#include "index/YieldItem.h"
#include "terminal/generate/SampleGenerator.h"
#include "terminal/host/EngineServices.h"
#include "terminal/host/TerminalHost.h"
#include "tests/support/Builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using terminal::SCorporateAction;
using terminal::SGoods;

// A held stock's issue: the stock, its action and the ex-date's bar.
struct SIssue {
    std::string code;
    SCorporateAction action;
    std::size_t bar = 0;
};

TEST(GeneratedActionsRunTest, ABonusIssueIsNoLossInTheModeAndOneWithout)
{
    terminal::SGenerateOptions options;
    options.stocks = 80;
    options.from = 20150105;
    options.to = 20181231;
    options.actions = true;
    std::string error;
    std::unique_ptr<terminal::CMarket> market = terminal::CSampleGenerator::Generate(options, error);
    ASSERT_NE(market, nullptr) << error;

    // The first stock with an issue of at least 3 shares per 10 that trades
    // every day of the month before it.
    SIssue issue;
    for (const auto& g : market->goods) {
        if (g->kind != terminal::EGoodsKind::Stock || !issue.code.empty())
            continue;
        for (const SCorporateAction& a : g->actions) {
            const auto& dates = g->bars.dates;
            const auto at = std::find(dates.begin(), dates.end(), a.exDate);
            const auto bar = static_cast<std::size_t>(at - dates.begin());
            if (a.bonusPerShare + a.transferPerShare >= 0.3 && at != dates.end() && bar >= 30 &&
                bar + 5 < dates.size()) {
                issue = {g->fullCode(), a, bar};
                break;
            }
        }
    }
    ASSERT_FALSE(issue.code.empty()) << "the sample market has no such issue";
    const SGoods& stock = *market->Find(issue.code);
    const int32_t begin = stock.bars.dates[issue.bar - 20];
    const float before = stock.bars.close[issue.bar - 1];
    const float onExDate = stock.bars.close[issue.bar];
    host::SCorporateActionItem item;
    item.cashPerShare = issue.action.cashPerShare;
    item.bonusPerShare = issue.action.bonusPerShare;
    item.transferPerShare = issue.action.transferPerShare;
    const double stockMove = onExDate / engine::ExRightsReferencePrice(item, before) - 1;
    market->boards.push_back({"送转样本", {"内地股市"}, {issue.code}});

    auto host = terminal::CTerminalHost::Create(std::move(market));
    host::IBoard* board =
        host->BoardDirectory()->FindBoard(common::Utf8ToGbk("内地股市\\送转样本").c_str());
    ASSERT_NE(board, nullptr);

    // The index's move on the ex-date, with the mode or without.
    auto exDateMove = [&](bool mode) {
        SCalcSettings settings = builders::BasicSettings(begin, 1);
        settings.condition.switchPeriod = kPeriodDaily; // bought on the first day it may be
        if (mode) {
            settings.ashare.version = kAshareRulesVersion;
            settings.ashare.enabled = 1;
        }
        CCalcEngine engine(terminal::EngineServicesOf(*host));
        engine.SetSettings(settings);
        engine.SetBoard(board);
        std::vector<SYieldItem> series;
        SRunOutputs outputs;
        outputs.writeIndexFile = false;
        outputs.series = &series;
        engine.SetOutputs(outputs);
        engine.RunSimulation(nullptr);
        const auto at = std::find_if(series.begin(), series.end(), [&](const SYieldItem& item) {
            return item.nDate == issue.action.exDate;
        });
        EXPECT_TRUE(at != series.end() && at != series.begin());
        if (at == series.end() || at == series.begin())
            return 0.0;
        return double(at->fClose) / double(std::prev(at)->fClose) - 1;
    };
    SCOPED_TRACE(issue.code + " on " + std::to_string(issue.action.exDate));
    // Fully invested in the one stock: the index follows it (a cash dividend
    // paid with the issue loses only its tax).
    EXPECT_NEAR(exDateMove(true), stockMove, 0.01);
    const double issueLoss = 1 / (1 + issue.action.bonusPerShare + issue.action.transferPerShare) - 1;
    EXPECT_LT(exDateMove(false), (1 + stockMove) * (1 + 0.9 * issueLoss) - 1);
}

} // namespace
