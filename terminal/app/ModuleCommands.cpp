// The commands that drive the module without a window: `info` lists what the
// module added to the host, `run` invokes one of its command items.
#include "terminal/app/Commands.h"

#include "terminal/cli/CommandLine.h"

#include <charconv>
#include <cstdio>
#include <filesystem>

namespace terminal::app {

namespace {

void PrintItems(std::FILE* out, const std::vector<SCommandItem>& items)
{
    for (const SCommandItem& item : items)
        std::fprintf(out, "command item (site %d): %s\n", item.site, item.text.c_str());
}

// The market the host serves: its file, how much it holds and the days of
// the Shanghai index, which back-tests take their days from.
void PrintMarket(std::FILE* out, const std::filesystem::path& file, CTerminalHost& host)
{
    const CMarket& market = host.Market();
    std::fprintf(out, "market: %s (%zu goods, %zu boards)\n", file.string().c_str(), market.goods.size(),
                 market.boards.size());
    host::IGoodsInfo* index = host.FindGoods("SHHQ000001");
    host::IKlineChain* days = index != nullptr ? index->GetDayKline(0, -1) : nullptr;
    const int32_t count = days != nullptr ? days->GetCount() : 0;
    if (count > 0)
        std::fprintf(out, "trading days (SHHQ000001): %d, %d .. %d\n", count, days->GetDate(0),
                     days->GetDate(count - 1));
    else
        std::fprintf(out, "trading days (SHHQ000001): none; back-tests need this index's bars\n");
    if (days != nullptr)
        days->Release();
    // Corporate actions, when the store holds any.
    std::size_t actions = 0, stocks = 0;
    for (const auto& g : market.goods) {
        actions += g->actions.size();
        stocks += g->actions.empty() ? 0 : 1;
    }
    if (actions > 0)
        std::fprintf(out, "corporate actions: %zu on %zu stocks\n", actions, stocks);
}

} // namespace

int RunInfoCommand(CAppContext& context, const SCommandIo& io)
{
    std::string error;
    cli::CCommandLine line(HelpText(*FindCommand("info")));
    if (line.Parse(context.Args(), error) != cli::EParse::Run) {
        CAppContext::Error("info takes no arguments");
        return kExitUsage;
    }
    if (const int code = context.LoadModule(); code != kExitOk)
        return code;
    CTerminalHost& host = *context.Host();
    std::fprintf(io.out, "module: %s\n", context.ModulePath().c_str());
    PrintMarket(io.out, context.MarketFile(), host);
    std::fprintf(io.out, "notifications sent:");
    for (int32_t id : host.SentNotifications())
        std::fprintf(io.out, " %d", id);
    std::fprintf(io.out, "\n");
    PrintItems(io.out, host.CommandItems());
    if (host::IGoodsInfo* goods = host.FindGoods("AIDX900001")) {
        host::IKlineChain* series = goods->GetDayKline(0, -1);
        std::fprintf(io.out, "custom index AIDX900001: %d days\n", series ? series->GetCount() : 0);
        if (series != nullptr)
            series->Release();
    }
    std::fprintf(io.out, "may close: %s\n", host.QueryClose() ? "yes" : "no");
    return kExitOk;
}

int RunItemCommand(CAppContext& context, const SCommandIo& io)
{
    int32_t action = host::kCommandActionRun;
    std::string text, value;
    cli::CCommandLine line(HelpText(*FindCommand("run")));
    line.Value("--action", "N", value).Positional("TEXT", text);
    std::string error;
    if (line.Parse(context.Args(), error) == cli::EParse::Usage) {
        CAppContext::Error("run: " + error);
        return kExitUsage;
    }
    if (line.Given("--action")) {
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), action);
        if (ec != std::errc() || end != value.data() + value.size()) {
            CAppContext::Error("--action needs a number, not \"" + value + "\"");
            return kExitUsage;
        }
        // The module acts on no other: the item would do nothing.
        if (action != host::kCommandActionRun) {
            CAppContext::Error("--action takes " + std::to_string(host::kCommandActionRun) +
                               " (run the item), not " + value);
            return kExitUsage;
        }
    }
    if (const int code = context.LoadModule(); code != kExitOk)
        return code;
    CTerminalHost& host = *context.Host();
    if (!host.RunCommandItem(text, action)) {
        CAppContext::Error(text.empty() ? "the module added no command item"
                                        : "no command item \"" + text + "\"");
        PrintItems(io.out, host.CommandItems());
        return kExitFailed;
    }
    std::fprintf(io.out, "ran command item %s\n", text.empty() ? host.CommandItems().front().text.c_str()
                                                      : text.c_str());
    return kExitOk;
}

} // namespace terminal::app
