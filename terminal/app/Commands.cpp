// The command table. A command is one line here (its word, usage and a call
// into its own file) plus that file.
#include "terminal/app/Commands.h"

#include "terminal/backtest/BacktestCommand.h"
#include "terminal/generate/GenerateCommand.h"
#include "terminal/import/ImportCommand.h"
#include "terminal/sweep/SweepCommand.h"
#include "terminal/window/WindowCommands.h"

#include <iostream>
#include <unistd.h>

namespace terminal::app {

namespace {

const SCommand kCommands[] = {
    {"info", "info                     load the module and list what it added", &RunInfoCommand},
    {"run", "run [--action N] [TEXT]  run the module's command item TEXT (default: the first)", &RunItemCommand},
    {"generate", "generate [--stocks N] [--from D] [--to D] [--seed S] [--out FILE]  write a sample market", [](CAppContext& c) { return RunGenerateCommand(c.Args(), c.Home(), std::cout, std::cerr); }},
    {"import", "import DIR [--out FILE]  import a market from a folder of CSV files", [](CAppContext& c) { return RunImportCommand(c.Args(), c.Home(), std::cout, std::cerr); }},
    {"backtest", "backtest --settings FILE  run a back-test without a window", [](CAppContext& c) { CTerminalHost* h = c.Host(); return h ? backtest::RunBacktestCommand(*h, c.ModulePath(), c.Args(), {stdout, stderr, isatty(2) != 0}) : kExitFailed; }},
    {"sweep", "sweep --grid GRID.json --out DIR [--jobs N] [--shard I/N] [--sort METRIC] [--dry-run] [--keep-runs] | sweep merge --out DIR SHARD_DIR...  many back-tests from a grid", [](CAppContext& c) { const sweep::SSweepCommandIo io{stdout, stderr, isatty(2) != 0}; if (sweep::IsMerge(c.Args())) return sweep::RunSweepMerge({c.Args().begin() + 1, c.Args().end()}, io); CTerminalHost* h = c.Host(); return h ? sweep::RunSweepCommand(*h, c.ModulePath(), c.Args(), io) : kExitFailed; }},
    {"chart", "chart CODE --png FILE [--from D] [--to D] [--overlay CODE] [--size WxH]  day K-line chart to PNG", [](CAppContext& c) { c.LoadModule(); CTerminalHost* h = c.Host(); return h ? RunHostChartCommand(*h, c.Args(), std::cout, std::cerr) : kExitFailed; }},
    {"window", "window [CODE]            open the terminal's window (the default without --headless)", [](CAppContext& c) { return RunWindowCommand(c.Args(), c.Options().dpi, [&c](ITerminalUi* ui) { c.LoadModule(ui); return c.Host(ui); }, [&c] { c.CloseHost(); }, std::cerr); }},
};

} // namespace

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
        "commands:\n";
    for (const SCommand& command : kCommands)
        text += std::string("  ") + command.usage + "\n";
    return text;
}

} // namespace terminal::app
