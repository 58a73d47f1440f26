// Argument parsing and progress output of the `generate` command.
#include "terminal/generate/GenerateCommand.h"

#include "common/CivilDate.h"
#include "terminal/command/CommandIo.h"
#include "terminal/command/ExitCodes.h"
#include "terminal/generate/SampleGenerator.h"
#include "terminal/store/MarketStore.h"

#include <charconv>
#include <chrono>

namespace terminal {
namespace {

constexpr const char* kWho = "generate";

template <typename T>
bool ParseNumber(const std::string& text, T& out)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

} // namespace

int RunGenerateCommand(const std::vector<std::string>& args, const std::filesystem::path& home,
                       std::ostream& out, std::ostream& err)
{
    SGenerateOptions options;
    std::filesystem::path file = CMarketStore::PathFor(home, CMarketStore::kDefaultMarket);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--actions") {
            options.actions = true;
            continue;
        }
        const bool known = arg == "--stocks" || arg == "--from" || arg == "--to" ||
                           arg == "--seed" || arg == "--out";
        if (!known) {
            PrintError(err, kWho,
                       (arg.rfind("--", 0) == 0 ? "unknown option " : "unknown argument ") + arg);
            return kExitUsage;
        }
        if (i + 1 >= args.size()) {
            PrintError(err, kWho, "missing value for " + arg);
            return kExitUsage;
        }
        const std::string& value = args[++i];
        bool ok = true;
        if (arg == "--stocks")
            ok = ParseNumber(value, options.stocks);
        else if (arg == "--from")
            ok = common::ParseDate(value, options.from);
        else if (arg == "--to")
            ok = common::ParseDate(value, options.to);
        else if (arg == "--seed")
            ok = ParseNumber(value, options.seed);
        else if (arg == "--out")
            file = value;
        else {
            PrintError(err, kWho, "unknown option " + arg);
            return kExitUsage;
        }
        if (!ok) {
            PrintError(err, kWho, "invalid value for " + arg + ": " + value);
            return kExitUsage;
        }
    }
    std::string error;
    if (!CSampleGenerator::Check(options, error)) {
        PrintError(err, kWho, error);
        return kExitUsage;
    }
    const auto started = std::chrono::steady_clock::now();
    auto market = CSampleGenerator::Generate(options, error, [&](int32_t done, int32_t all) {
        if (done % 1000 == 0 || done == all)
            out << "generate: " << done << " of " << all << " stocks\n" << std::flush;
    });
    if (!market) {
        PrintError(err, kWho, error);
        return kExitUsage;
    }
    out << "generate: writing " << file.string() << "\n" << std::flush;
    if (!CMarketStore::Save(*market, file, error)) {
        PrintError(err, kWho, error);
        return kExitFailed;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    out << "generate: " << market->goods.size() << " goods from " << options.from << " to "
        << options.to << " written to " << file.string() << " in " << seconds << " s\n";
    return kExitOk;
}

} // namespace terminal
