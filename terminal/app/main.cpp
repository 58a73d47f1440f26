// veltrum-terminal: parses the global options and runs the command.
#include "terminal/app/Catalogue.h"
#include "terminal/app/Commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <cstdlib>

#include <unistd.h>

namespace {

using namespace terminal;
using namespace terminal::app;

int RunProgram(int argc, char** argv)
{
    using namespace terminal;
    using namespace terminal::app;
    const bool translated = InstallMessageLanguage();
    std::vector<std::string> words(argv + 1, argv + argc);
    SAppOptions options;
    std::string error;
    if (!ParseAppOptions(words, options, error)) {
        CAppContext::Error(error);
        std::fputs(Localised(UsageText()).c_str(), stderr);
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(Localised(UsageText()).c_str(), stdout);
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
        std::fputs(Localised(UsageText()).c_str(), stderr);
        return kExitUsage;
    }
    if (AsksForHelp(options.args)) {
        std::fputs(Localised(HelpText(*command)).c_str(), stdout);
        return kExitOk;
    }
    // In another language the command's results are gathered and printed
    // translated when it ends (its progress goes to stderr as it comes).
    char* gathered = nullptr;
    std::size_t gatheredSize = 0;
    std::FILE* out = translated ? open_memstream(&gathered, &gatheredSize) : nullptr;
    const SCommandIo io{out != nullptr ? out : stdout, stderr, isatty(2) != 0};
    CAppContext context(std::move(options));
    const int code = command->run(context, io);
    context.CloseHost();
    if (out != nullptr) {
        std::fclose(out);
        std::fputs(Localised(std::string_view(gathered, gatheredSize)).c_str(), stdout);
        std::free(gathered);
    }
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
