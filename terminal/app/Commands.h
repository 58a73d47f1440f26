// The program's commands: a word, a one-line usage and the function that runs
// it with the context. The table is in Commands.cpp.
#pragma once

#include "terminal/app/AppContext.h"

#include <span>
#include <string>

namespace terminal::app {

struct SCommand {
    const char* name;
    const char* usage; // one line: arguments and what it does
    int (*run)(CAppContext& context);
};

std::span<const SCommand> Commands();
// The command with the name, or null.
const SCommand* FindCommand(const std::string& name);
// The program's usage with every command.
std::string UsageText();

// Built-in commands (ModuleCommands.cpp).
int RunInfoCommand(CAppContext& context);
int RunItemCommand(CAppContext& context);

} // namespace terminal::app
