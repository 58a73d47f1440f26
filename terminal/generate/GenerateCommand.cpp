// Argument parsing and progress output of the `generate` command.
#include "terminal/generate/GenerateCommand.h"

#include "common/CivilDate.h"
#include "terminal/cli/CommandLine.h"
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
    std::string stocks, from, to, seed, outFile;
    cli::CCommandLine line("usage: generate [--stocks N] [--from D] [--to D] [--seed S] [--actions] "
                           "[--out FILE]");
    line.Value("--stocks", "N", stocks)
        .Value("--from", "D", from)
        .Value("--to", "D", to)
        .Value("--seed", "S", seed)
        .Flag("--actions", options.actions)
        .Value("--out", "FILE", outFile);
    if (const std::optional<int> code = cli::ParseCommand(line, args, kWho, out, err))
        return *code;
    // Each value given, in the order of the usage line.
    const struct {
        const char* name;
        const std::string& value;
        bool ok;
    } values[] = {
        {"--stocks", stocks, stocks.empty() || ParseNumber(stocks, options.stocks)},
        {"--from", from, from.empty() || common::ParseDate(from, options.from)},
        {"--to", to, to.empty() || common::ParseDate(to, options.to)},
        {"--seed", seed, seed.empty() || ParseNumber(seed, options.seed)},
    };
    for (const auto& v : values) {
        if (!v.ok) {
            PrintError(err, kWho, std::string("invalid value for ") + v.name + ": " + v.value);
            return kExitUsage;
        }
    }
    if (!outFile.empty())
        file = outFile;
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
