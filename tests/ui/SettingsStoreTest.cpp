// The stored board path: the board's whole group path from the top of the
// board tree, however deep it is nested, and the board found again from it.
#include "ui/SettingsStore.h"

#include "common/Text.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/model/MarketBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SettingsStore, BoardPathKeepsEveryGroupAndFindsTheBoardAgain)
{
    struct SCase {
        std::vector<std::string> groups;
        const char* board;
        const char* path; // UTF-8
    };
    const SCase cases[] = {
        {{"内地股市"}, "沪深A股", "内地股市\\沪深A股"},
        {{"内地股市", "指数成份"}, "上证50", "内地股市\\指数成份\\上证50"},
        {{"内地股市", "地域板块", "华东"}, "上海", "内地股市\\地域板块\\华东\\上海"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.path);
        terminal::CMarketBuilder builder;
        builder.Calendar({20240102, 20240103});
        builder.Stock("SHHQ600000", "甲", {10, 10});
        builder.Board(c.board, c.groups, {"SHHQ600000"});
        auto host = terminal::CTerminalHost::Create(builder.Build(), {});
        const std::string gbkPath = common::Utf8ToGbk(c.path);
        host::IBoard* board = host->BoardDirectory()->FindBoard(gbkPath.c_str());
        ASSERT_NE(board, nullptr);

        EXPECT_EQ(CSettingsStore::BoardPath(board), gbkPath);
        CSettingsStore store(host->ConfigStore());
        SCalcSettings settings{};
        settings.beginDate = 20240102;
        store.Save(settings, board);
        const SStoredSettings loaded = store.Load(nullptr);
        ASSERT_TRUE(loaded.hasBoardPath);
        EXPECT_EQ(loaded.boardPath, gbkPath);
        EXPECT_EQ(host->BoardDirectory()->FindBoard(loaded.boardPath.c_str()), board);
    }
}

} // namespace
