// Forecast benchmark: 10,000 paths x 10 years (2,520 trading days) of a
// 70 % allocation with monthly and deviation rebalancing, bootstrapped from
// ten years of daily returns with volatility clusters; then the same with
// three equity shares side by side, and with ten times the paths to show
// what memory the bands take (their histograms do not grow with the paths).
// Prints the best of three times, paths per second per core, and the peak
// resident memory; exits 1 when 10,000 x 10 years of one share takes more
// than a second.
//
// Usage: bench_forecast [threads] (default: every core)
#include "analytics/Forecast.h"

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// Ten years of returns whose volatility moves in slow regimes.
analytics::SForecastHistory History()
{
    analytics::SForecastHistory h;
    uint64_t state = 12345;
    auto uniform = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (static_cast<double>(state >> 11) + 0.5) * 0x1.0p-53;
    };
    double vol = 0.012;
    for (int d = 0; d < 2470; ++d) {
        vol = std::exp(0.98 * std::log(vol) + 0.02 * std::log(0.012) + 0.15 * (uniform() - 0.5));
        const double z = std::sqrt(-2 * std::log(uniform())) * std::cos(6.283185307179586 * uniform());
        h.returns.push_back(0.0004 + vol * z);
        h.dates.push_back(20150101 + d);
    }
    return h;
}

double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

struct STiming {
    double seconds = 1e9;
    double blockLength = 0;
};

STiming Best(const analytics::SForecastHistory& h, const analytics::SForecastRules& rules,
             const analytics::SForecastOptions& options, int runs)
{
    STiming best;
    for (int i = 0; i < runs; ++i) {
        analytics::SForecastResult result;
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        if (!analytics::RunForecast(h, rules, options, result, error)) {
            std::fprintf(stderr, "bench_forecast: %s\n", error.c_str());
            std::exit(2);
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best.seconds = std::min(best.seconds, s);
        best.blockLength = result.blockLength;
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    const unsigned threads = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1]))
                                      : std::max(1u, std::thread::hardware_concurrency());
    const analytics::SForecastHistory history = History();
    analytics::SForecastRules rules;
    rules.equityShare = 0.7;
    rules.fixedIncomeRate = 0.03;
    rules.feeFraction = 0.001;
    rules.periodicDays = 21;
    rules.periodicMinDeviation = 0.05;
    rules.totalRule = true;
    rules.totalDeviation = 0.10;

    analytics::SForecastOptions options;
    options.days = 10 * analytics::kForecastDaysPerYear;
    options.paths = 10000;
    options.threads = threads;
    std::printf("bench_forecast: %u threads, history %zu days, horizon %d days\n", threads,
                history.returns.size(), options.days);
    std::printf("%-30s %9s %14s %16s %10s\n", "case", "seconds", "paths/s", "paths/s/core", "peak MB");
    bool ok = true;
    // Peak memory only grows: the cases go from the smallest need up.
    struct Case {
        const char* name;
        int paths;
        std::vector<double> shares;
        unsigned threads;
        bool goal;
    } cases[] = {{"10000 paths, 1 share", 10000, {}, threads, true},
                 {"100000 paths, 1 share", 100000, {}, threads, false},
                 {"10000 paths, 3 shares", 10000, {0.5, 0.7, 0.9}, threads, false},
                 {"10000 paths, 1 share, 1 thread", 10000, {}, 1, false}};
    for (const Case& c : cases) {
        options.paths = c.paths;
        options.shares = c.shares;
        options.threads = c.threads;
        const STiming t = Best(history, rules, options, c.threads == 1 ? 1 : 3);
        const double rate = c.paths / t.seconds;
        std::printf("%-30s %9.3f %14.0f %16.0f %10.1f\n", c.name, t.seconds, rate, rate / c.threads,
                    PeakMegabytes());
        if (c.goal && t.seconds > 1.0) {
            std::printf("  goal missed: 10000 paths x 10 years in at most 1 s\n");
            ok = false;
        }
    }
    std::printf("bands: per-day histograms of ln(value/start), bins %.3f wide over [%.0f, %.0f): "
                "%.1f MB a share at this horizon, whatever the number of paths\n",
                analytics::kBandBinWidth, analytics::kBandLogLow, analytics::kBandLogHigh,
                options.days * ((analytics::kBandLogHigh - analytics::kBandLogLow) / analytics::kBandBinWidth) *
                    4 / 1048576.0);
    return ok ? 0 : 1;
}
