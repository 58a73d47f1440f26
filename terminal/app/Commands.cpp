// The command table, and the commands that live in their own folders seen
// through the one command signature. A command is one line of the table plus
// its function.
#include "terminal/app/Commands.h"

#include "common/Version.h"

#include "terminal/backtest/BacktestCommand.h"
#include "terminal/forecast/ForecastCommand.h"
#include "terminal/fixincome/FixIncomeCommand.h"
#include "terminal/generate/GenerateCommand.h"
#include "terminal/import/ImportCommand.h"
#include "terminal/replay/ReplayCommand.h"
#include "terminal/sweep/SweepCommand.h"
#include "terminal/window/ChartCommand.h"
#include "terminal/window/WindowCommands.h"

#include <iostream>

namespace terminal::app {

namespace {

const SCommand kCommands[] = {
    {"info", "info                     load the module and list what it added", nullptr, &RunInfoCommand},
    {"run", "run [--action N] [TEXT]  run the module's command item TEXT (default: the first)", nullptr, &RunItemCommand},
    {"generate", "generate [--stocks N] [--from D] [--to D] [--seed S] [--actions] [--out FILE]  write a sample market", nullptr, &RunGenerate},
    {"import", "import DIR [--out FILE | --name NAME]  import a market from a folder of CSV files", nullptr, &RunImport},
    {"backtest", "backtest --settings FILE [--wait] [--json FILE] [--html FILE] [--benchmark CODE] [--risk-free PCT]  run a back-test without a window", &backtest::BacktestUsage, &RunBacktest},
    {"replay", "replay --statement FILE [--cash N] [--json FILE] [--html FILE]  replay a broker's trade statement", &replay::ReplayUsage, &RunReplay},
    {"sweep", "sweep --grid GRID.json --out DIR [--jobs N] [--shard I/N] [--sort METRIC] [--dry-run] [--keep-runs] | sweep merge --out DIR SHARD_DIR...  many back-tests from a grid", &sweep::SweepUsage, &RunSweep},
    {"forecast", "forecast --from-run DIR|--settings FILE [--years H] [--paths N] [--seed S] [--shares P,...] [--json FILE] [--html FILE]  simulated futures of a back-test", &forecast::ForecastUsage, &RunForecast},
    {"chart", "chart CODE --png FILE [--from D] [--to D] [--overlay CODE] [--size WxH]  day K-line chart to PNG", &ChartUsage, &RunChart},
    {"window", "window [CODE]            open the terminal's window (the default without --headless)", &WindowUsage, &RunWindow},
    {"fixincome", "fixincome optimise --need FILE [--today YYYYMMDD]  the optimal fixed-income ladder for a liquidity need", &fixincome::FixIncomeUsage, &RunFixIncome},
};

} // namespace

// The commands that write through iostreams use std::cout and std::cerr: the
// same streams as io.out and io.err.
int RunGenerate(CAppContext& context, const SCommandIo&)
{
    return RunGenerateCommand(context.Args(), context.Home(), std::cout, std::cerr);
}

int RunImport(CAppContext& context, const SCommandIo&)
{
    return RunImportCommand(context.Args(), context.Home(), std::cout, std::cerr);
}

int RunReplay(CAppContext& context, const SCommandIo&)
{
    std::string error;
    std::unique_ptr<CMarket> market = context.LoadMarket(error);
    if (!market) {
        CAppContext::Error(error);
        return kExitFailed;
    }
    return replay::RunReplayCommand(context.Args(), *market, context.Home(), std::cout, std::cerr);
}

int RunBacktest(CAppContext& context, const SCommandIo& io)
{
    CTerminalHost* host = context.Host();
    if (host == nullptr)
        return context.HostFailure();
    return backtest::RunBacktestCommand(*host, context.ModulePath(), context.Args(), io);
}

int RunSweep(CAppContext& context, const SCommandIo& io)
{
    // Merging shards needs no market.
    if (sweep::IsMerge(context.Args()))
        return sweep::RunSweepMerge({context.Args().begin() + 1, context.Args().end()}, io);
    CTerminalHost* host = context.Host();
    if (host == nullptr)
        return context.HostFailure();
    return sweep::RunSweepCommand(*host, context.ModulePath(), context.Args(), io);
}

int RunForecast(CAppContext& context, const SCommandIo& io)
{
    CTerminalHost* host = context.Host();
    if (host == nullptr)
        return context.HostFailure();
    return forecast::RunForecastCommand(*host, context.ModulePath(), context.Args(), io);
}

int RunChart(CAppContext& context, const SCommandIo&)
{
    // The module serves the custom index's bars; a chart of the market
    // alone still works without it.
    context.LoadModule();
    CTerminalHost* host = context.Host();
    if (host == nullptr)
        return context.HostFailure();
    return RunHostChartCommand(*host, context.Args(), std::cout, std::cerr);
}

int RunWindow(CAppContext& context, const SCommandIo&)
{
    const int code = RunWindowCommand(
        context.Args(), context.Options().dpi,
        [&context](ITerminalUi* ui) {
            context.LoadModule(ui);
            return context.Host(ui);
        },
        [&context] { context.CloseHost(); }, std::cerr);
    // A window that could not get its host says why Host() failed.
    return context.HostFailure() != kExitOk ? context.HostFailure() : code;
}

int RunFixIncome(CAppContext& context, const SCommandIo&)
{
    return fixincome::RunFixIncomeCommand(context.Args(), context.Home(), std::cout, std::cerr);
}

std::span<const SCommand> Commands()
{
    return kCommands;
}

const SCommand* FindCommand(const std::string& name)
{
    for (const SCommand& command : kCommands)
        if (name == command.name)
            return &command;
    return nullptr;
}

bool AsksForHelp(const std::vector<std::string>& args)
{
    for (const std::string& arg : args)
        if (arg == "--help" || arg == "-h")
            return true;
    return false;
}

std::string HelpText(const SCommand& command)
{
    if (command.help != nullptr) {
        std::string text = command.help();
        if (!text.empty() && text.back() != '\n')
            text += '\n';
        return text;
    }
    return std::string("usage: veltrum-terminal [OPTIONS] ") + command.usage + "\n";
}

std::string VersionText()
{
    return std::string("veltrum-terminal ") + common::VeltrumVersion() + "\n";
}

std::string UsageText()
{
    std::string text =
        "usage: veltrum-terminal [--home DIR] [--dpi N] [--plugin PATH] [--headless]\n"
        "                        [--market FILE] [COMMAND [ARGS...]]\n"
        "  --home DIR     home folder (default " +
        DefaultHomeDir() +
        ")\n"
        "  --dpi N        screen DPI the module is told (default: the screen's)\n"
        "  --plugin PATH  the module to load (default " +
        DefaultPluginPath() +
        ")\n"
        "  --headless     no windows: message boxes go to stderr\n"
        "  --market FILE  market store to open (default: the home folder's sample market)\n"
        "  --version      print the program's version and stop\n"
        "commands:\n";
    for (const SCommand& command : kCommands)
        text += std::string("  ") + command.usage + "\n";
    return text;
}

} // namespace terminal::app
