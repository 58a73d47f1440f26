// veltrum-terminal: parses the global options and runs the command.
#include "terminal/app/Commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include <unistd.h>

namespace {

using namespace terminal;
using namespace terminal::app;

int RunProgram(int argc, char** argv)
{
    std::vector<std::string> words(argv + 1, argv + argc);
    SAppOptions options;
    std::string error;
    if (!ParseAppOptions(words, options, error)) {
        CAppContext::Error(error);
        std::fputs(UsageText().c_str(), stderr);
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return kExitOk;
    }
    if (options.version) {
        std::fputs(VersionText().c_str(), stdout);
        return kExitOk;
    }
    // Without a command the windowed terminal opens; headless, the module is
    // loaded, reported on and closed again.
    std::string name = options.command;
    if (name.empty())
        name = !options.headless && FindCommand("window") != nullptr ? "window" : "info";
    const SCommand* command = FindCommand(name);
    if (command == nullptr) {
        CAppContext::Error("unknown command " + name);
        std::fputs(UsageText().c_str(), stderr);
        return kExitUsage;
    }
    if (AsksForHelp(options.args)) {
        std::fputs(HelpText(*command).c_str(), stdout);
        return kExitOk;
    }
    const SCommandIo io{stdout, stderr, isatty(2) != 0};
    CAppContext context(std::move(options));
    const int code = command->run(context, io);
    context.CloseHost();
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    const int code = RunProgram(argc, argv);
    // Output that never reached stdout (a full disk, /dev/full) fails the
    // command, whatever it did.
    std::cout.flush();
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || std::cout.fail()) {
        if (code == kExitOk)
            CAppContext::Error(std::string("cannot write the output: ") + std::strerror(errno));
        return code == kExitOk ? kExitFailed : code;
    }
    return code;
}
