// Full-market load benchmark. The market (5000 stocks, 2005-2024) is
// generated once into the build's cache folder by a child process, so the
// peak resident memory printed is that of opening the store and fetching
// every goods' day series alone. Goals: at most 3 s and 1.5 GB.
#include "terminal/generate/SampleGenerator.h"
#include "terminal/model/FieldDictionary.h"
#include "terminal/model/HostGoods.h"
#include "terminal/store/MarketStore.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace terminal;

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A file already there is used as it is, without comparing it with options; delete it to have the
// market generated again.
bool EnsureMarket(const fs::path& file, const SGenerateOptions& options)
{
    std::error_code ec;
    if (fs::exists(file, ec))
        return true;
    std::printf("generating %d stocks %d-%d into %s ...\n", options.stocks, options.from,
                options.to, file.string().c_str());
    // Flushed before the fork, or the child would inherit the buffered line and print it a second
    // time.
    std::fflush(stdout);
    // The child generates the market in its own address space, so that memory does not enter the
    // parent's peak, read later with RUSAGE_SELF.
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const auto started = std::chrono::steady_clock::now();
        std::string error;
        auto market = CSampleGenerator::Generate(options, error);
        if (!market || !CMarketStore::Save(*market, file, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            ::_exit(1);
        }
        std::printf("generated and saved in %.2f s\n", Seconds(started));
        // _exit does not flush stdio, so without this the line could be lost when output goes to a
        // pipe or file.
        std::fflush(stdout);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Only a normal exit with code 0 counts; a child ended by a signal, for instance when memory
    // runs out, is a failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    SGenerateOptions options;
    options.stocks = 5000;
    options.from = 20050104;
    options.to = 20241231;
    // A path given as the first argument replaces the cached file, and is generated too if it does
    // not exist.
    const fs::path file = argc > 1 ? fs::path(argv[1])
                                   : fs::path(VELTRUM_BENCH_CACHE) / "full-5000-2005-2024.db";
    if (!EnsureMarket(file, options)) {
        std::fprintf(stderr, "cannot make the benchmark market %s\n", file.string().c_str());
        return 1;
    }

    // The clock starts after EnsureMarket, so generating is not timed. loaded and total both count
    // from here, so total includes the load.
    const auto started = std::chrono::steady_clock::now();
    CMarket market;
    std::string error;
    if (!CMarketStore::Load(file, market, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const double loaded = Seconds(started);

    CFieldDictionary dictionary;
    std::size_t bars = 0;
    double checksum = 0;
    for (std::size_t i = 0; i < market.goods.size(); ++i) {
        // Each goods lives for one pass only, and ids start at 1.
        CHostGoods goods(*market.goods[i], int32_t(i + 1), dictionary);
        host::IKlineChain* kline = goods.GetDayKline(0, -1);
        if (!kline)
            continue;
        const int32_t count = kline->GetCount();
        bars += std::size_t(count);
        // Reads one value of each series that has bars; an empty series has no last bar to read.
        if (count > 0)
            checksum += kline->GetValue(count - 1, 3);
        // Given back before goods goes out of scope, once its last value is read.
        kline->Release();
    }
    const double total = Seconds(started);

    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes, so 1572864 becomes 1536 MB, the 1.5 GB goal.
    const double peakMb = double(usage.ru_maxrss) / 1024.0;
    const double fileMb = double(fs::file_size(file)) / (1024.0 * 1024.0);
    std::printf("store: %s (%.0f MB), %zu goods, %zu bars\n", file.string().c_str(), fileMb,
                market.goods.size(), bars);
    std::printf("open store: %.3f s; open and fetch every day series: %.3f s (goal <= 3 s) %s\n",
                loaded, total, total <= 3.0 ? "ok" : "OVER");
    std::printf("peak resident memory: %.0f MB (goal <= 1536 MB) %s\n", peakMb,
                peakMb <= 1536.0 ? "ok" : "OVER");
    std::printf("checksum of last closes: %.2f\n", checksum);
    // A missed goal shows only as OVER in the output; the exit code is 1 just when the market
    // cannot be made or loaded.
    return 0;
}
