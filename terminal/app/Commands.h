// The program's commands: a word, a one-line usage, the help a command
// prints for --help, and the function that runs it. Every command has the
// same signature, so the table in Commands.cpp is plain data; exit codes are
// those of terminal/command/ExitCodes.h.
#pragma once

#include "terminal/app/AppContext.h"
#include "terminal/command/CommandIo.h"
#include "terminal/command/ExitCodes.h"

#include <span>
#include <string>

namespace terminal::app {

using CommandFn = int (*)(CAppContext& context, const SCommandIo& io);

struct SCommand {
    const char* name;
    const char* usage;      // one line: arguments and what it does
    const char* (*help)();  // the command's own usage text; null: the usage line
    CommandFn run;
};

std::span<const SCommand> Commands();
// The command with the name, or null.
const SCommand* FindCommand(const std::string& name);
// The program's usage with every command.
std::string UsageText();
// What --version prints: "veltrum-terminal X.Y.Z".
std::string VersionText();
// What `COMMAND --help` prints.
std::string HelpText(const SCommand& command);
// True when the command's arguments ask for its help (--help or -h).
bool AsksForHelp(const std::vector<std::string>& args);

// The commands (ModuleCommands.cpp: info, run; Commands.cpp: the others,
// over their own folders).
int RunInfoCommand(CAppContext& context, const SCommandIo& io);
int RunItemCommand(CAppContext& context, const SCommandIo& io);
int RunGenerate(CAppContext& context, const SCommandIo& io);
int RunImport(CAppContext& context, const SCommandIo& io);
int RunReplay(CAppContext& context, const SCommandIo& io);
int RunBacktest(CAppContext& context, const SCommandIo& io);
int RunSweep(CAppContext& context, const SCommandIo& io);
int RunForecast(CAppContext& context, const SCommandIo& io);
int RunChart(CAppContext& context, const SCommandIo& io);
int RunWindow(CAppContext& context, const SCommandIo& io);
int RunFixIncome(CAppContext& context, const SCommandIo& io);

} // namespace terminal::app
