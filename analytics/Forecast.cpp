// The bootstrap forecast: block length, the history a run leaves, the
// simulation on every core and the figures of its paths.
#include "analytics/Forecast.h"

#include "common/CivilDate.h"
#include "engine/CalcSettings.h"

#include <algorithm>
#include <barrier>
#include <cmath>
#include <limits>
#include <numeric>
#include <thread>

namespace analytics {

namespace {

// SplitMix64's finaliser (Steele, Lea and Flood 2014): a bijective mix, so
// distinct (seed, path) pairs give distinct streams.
uint64_t Mix(uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// One path's random stream: SplitMix64 counting from a state that only the
// seed and the path number decide.
class CPathStream {
public:
    CPathStream(uint64_t seed, uint64_t path) : m_state(Mix(seed ^ Mix(path + 0x632BE59BD9B4E019ULL))) {}
    uint64_t Next()
    {
        m_state += 0x9E3779B97F4A7C15ULL;
        return Mix(m_state);
    }
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    // Lemire's multiply-shift: uniform in [0, n) but for a bias below n / 2^64.
    std::size_t Below(std::size_t n)
    {
        return static_cast<std::size_t>((static_cast<unsigned __int128>(Next()) * n) >> 64);
    }

private:
    uint64_t m_state;
};

double Mean(const std::vector<double>& x)
{
    return x.empty() ? 0.0 : std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(x.size());
}

// Percentile p (0..100) of sorted values, interpolating between neighbours.
double SortedPercentile(const std::vector<double>& sorted, double p)
{
    if (sorted.empty())
        return kNoValue;
    const double rank = p / 100.0 * static_cast<double>(sorted.size() - 1);
    const std::size_t lo = static_cast<std::size_t>(rank);
    const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
    return sorted[lo] + (rank - static_cast<double>(lo)) * (sorted[hi] - sorted[lo]);
}

SForecastDistribution Distribution(std::vector<double> values)
{
    SForecastDistribution d;
    d.mean = values.empty() ? kNoValue : Mean(values);
    std::sort(values.begin(), values.end());
    for (std::size_t k = 0; k < kForecastPercentiles.size(); ++k)
        d.percentiles[k] = SortedPercentile(values, kForecastPercentiles[k]);
    return d;
}

constexpr int kBins = static_cast<int>((kBandLogHigh - kBandLogLow) / kBandBinWidth + 0.5);

int BinOf(double logRatio)
{
    const double b = (logRatio - kBandLogLow) / kBandBinWidth;
    if (!(b > 0))
        return 0;
    return b >= kBins ? kBins - 1 : static_cast<int>(b);
}

// Sleeve state of one share on one path.
struct SSleeves {
    double equity = 0;
    double fixed = 0;
    double peak = 1;
    double maxDrawdown = 0;
    int under = 0;
    int longestUnder = 0;
};

// Everything the workers share: the draws' inputs, the histograms they add
// to and the per-path figures each writes at its own place.
struct SWork {
    const SForecastHistory* history;
    const SForecastRules* rules;
    const SForecastOptions* options;
    std::vector<double> shares;
    double meanBlock = 1;
    double fixedGrowth = 1;   // per trading day
    std::vector<uint32_t> counts; // [share][day][bin]
    std::vector<double> dayMin, dayMax; // [share][day]
    std::vector<double> endValue, maxDrawdown, endShare; // [share][path]
    std::vector<int> longestUnder;                       // [share][path]
};

// The return index of each day of one path: the scenario's days first, then
// blocks that start at a random day and run on (circularly) with
// probability 1 - 1 / meanBlock each day.
class CBootstrapIndex {
public:
    CBootstrapIndex(const SWork& work, CPathStream& stream) : m_work(work), m_stream(stream) {}
    std::size_t Next(int day)
    {
        const auto& scenario = m_work.options->scenario;
        const std::size_t n = m_work.history->returns.size();
        if (scenario && day <= scenario->second - scenario->first) {
            m_pos = static_cast<std::size_t>(scenario->first + day);
            m_started = true;
            return m_pos;
        }
        if (!m_started || m_stream.Uniform() * m_work.meanBlock < 1.0) {
            m_pos = m_stream.Below(n);
            m_started = true;
        } else {
            m_pos = m_pos + 1 == n ? 0 : m_pos + 1;
        }
        return m_pos;
    }

private:
    const SWork& m_work;
    CPathStream& m_stream;
    std::size_t m_pos = 0;
    bool m_started = false;
};

// The sleeve rules of one day after its returns: move money back to the
// share when the periodic day or the total-asset rule finds it off by more
// than the threshold; the fee is taken from equity on the amount moved.
void Rebalance(const SForecastRules& rules, double share, bool periodicDay, SSleeves& s)
{
    if (!periodicDay && !rules.totalRule)
        return;
    double threshold = periodicDay ? rules.periodicMinDeviation : rules.totalDeviation;
    if (periodicDay && rules.totalRule)
        threshold = std::min(rules.totalDeviation, rules.periodicMinDeviation);
    const double total = s.equity + s.fixed;
    if (total <= 0)
        return;
    const double dev = s.equity / total - share;
    if (std::fabs(dev) <= threshold)
        return;
    const double moved = total * dev; // positive: out of equity
    s.equity -= moved + std::fabs(moved) * rules.feeFraction;
    s.fixed += moved;
}

// One path, all shares on the same draws; its values by day go to rows
// (one of days values per share, rowStride apart).
void SimulatePath(SWork& work, int path, double* rows, std::size_t rowStride)
{
    const SForecastOptions& options = *work.options;
    const SForecastRules& rules = *work.rules;
    const std::size_t shares = work.shares.size();
    const std::size_t days = static_cast<std::size_t>(options.days);
    const std::size_t paths = static_cast<std::size_t>(options.paths);
    CPathStream stream(options.seed, static_cast<uint64_t>(path));
    CBootstrapIndex index(work, stream);
    SSleeves sleeves[8];
    for (std::size_t s = 0; s < shares; ++s) {
        sleeves[s].equity = work.shares[s];
        sleeves[s].fixed = 1.0 - work.shares[s];
    }
    const std::vector<double>& returns = work.history->returns;
    for (std::size_t d = 0; d < days; ++d) {
        const double growth = 1.0 + returns[index.Next(static_cast<int>(d))];
        const bool periodicDay = rules.periodicDays > 0 && (d + 1) % rules.periodicDays == 0;
        for (std::size_t s = 0; s < shares; ++s) {
            SSleeves& v = sleeves[s];
            v.equity *= growth;
            v.fixed *= work.fixedGrowth;
            Rebalance(rules, work.shares[s], periodicDay, v);
            const double value = v.equity + v.fixed;
            if (value >= v.peak) {
                v.peak = value;
                v.under = 0;
            } else {
                v.maxDrawdown = std::max(v.maxDrawdown, 1.0 - value / v.peak);
                v.longestUnder = std::max(v.longestUnder, ++v.under);
            }
            rows[s * rowStride + d] = value;
        }
    }
    for (std::size_t s = 0; s < shares; ++s) {
        const SSleeves& v = sleeves[s];
        const std::size_t at = s * paths + static_cast<std::size_t>(path);
        work.endValue[at] = v.equity + v.fixed;
        work.maxDrawdown[at] = v.maxDrawdown;
        work.longestUnder[at] = v.longestUnder;
        work.endShare[at] = v.equity / (v.equity + v.fixed);
    }
}

// The value (relative to the start) below which p % of the day's paths lie,
// from its histogram, kept within the day's smallest and largest value.
double BandValue(const uint32_t* counts, int paths, double p, double lo, double hi)
{
    const double rank = p / 100.0 * (paths - 1);
    double before = 0;
    for (int b = 0; b < kBins; ++b) {
        if (counts[b] == 0)
            continue;
        if (before + counts[b] > rank) {
            const double within = (rank - before + 0.5) / counts[b];
            const double logValue = kBandLogLow + (b + within) * kBandBinWidth;
            return std::clamp(std::exp(logValue), lo, hi);
        }
        before += counts[b];
    }
    return hi;
}

bool ValidInput(const SForecastHistory& history, const SForecastOptions& options,
                const std::vector<double>& shares, std::string& error)
{
    if (history.returns.empty())
        error = "the history holds no daily return to draw from";
    else if (options.days < 1)
        error = "the horizon must be at least one trading day";
    else if (options.paths < 1)
        error = "at least one path is needed";
    else if (options.blockLength < 0 || !std::isfinite(options.blockLength))
        error = "the block length must be a positive number of days";
    else if (shares.empty() || shares.size() > 8)
        error = "give one to eight equity shares";
    else if (options.scenario && (options.scenario->first < 0 ||
                                  options.scenario->second < options.scenario->first ||
                                  options.scenario->second >= static_cast<int>(history.returns.size())))
        error = "the scenario's days lie outside the history";
    for (double s : shares)
        if (error.empty() && !(s >= 0 && s <= 1))
            error = "an equity share must lie between 0 and 100 %";
    for (double r : history.returns)
        if (error.empty() && !(r > -1 && std::isfinite(r)))
            error = "the history holds a daily return of -100 % or worse, or not a number";
    return error.empty();
}

} // namespace

double PolitisWhiteBlockLength(const std::vector<double>& series)
{
    const std::size_t n = series.size();
    if (n < 8)
        return 1.0;
    const double mean = Mean(series);
    auto autocov = [&](std::size_t k) {
        double sum = 0;
        for (std::size_t t = k; t < n; ++t)
            sum += (series[t] - mean) * (series[t - k] - mean);
        return sum / static_cast<double>(n);
    };
    const double gamma0 = autocov(0);
    if (!(gamma0 > 0))
        return 1.0;
    const double nd = static_cast<double>(n);
    // m-hat: the first lag after which K_N autocorrelations in a row stay
    // inside +-2 sqrt(log10(n) / n); M = 2 m-hat, bounded as the authors do.
    const std::size_t kn = std::max<std::size_t>(5, static_cast<std::size_t>(std::sqrt(std::log10(nd))));
    const std::size_t mMax = static_cast<std::size_t>(std::ceil(std::sqrt(nd))) + kn;
    const double band = 2.0 * std::sqrt(std::log10(nd) / nd);
    std::vector<double> rho(mMax + kn + 1, 0.0);
    std::vector<double> gamma(mMax + kn + 1, 0.0);
    for (std::size_t k = 0; k < rho.size() && k < n; ++k) {
        gamma[k] = autocov(k);
        rho[k] = gamma[k] / gamma0;
    }
    std::size_t mHat = mMax;
    for (std::size_t m = 1; m <= mMax; ++m) {
        bool inside = true;
        for (std::size_t k = 1; k <= kn && inside; ++k)
            inside = std::fabs(rho[m + k]) < band;
        if (inside) {
            mHat = m;
            break;
        }
    }
    const std::size_t bigM = std::min(2 * mHat, mMax);
    // Flat-top lag window of Politis and Romano (1995).
    auto lambda = [](double t) {
        t = std::fabs(t);
        return t < 0.5 ? 1.0 : (t <= 1.0 ? 2.0 * (1.0 - t) : 0.0);
    };
    double g = 0, sigma2 = gamma0;
    for (std::size_t k = 1; k <= bigM; ++k) {
        const double w = lambda(static_cast<double>(k) / static_cast<double>(bigM));
        g += 2.0 * w * static_cast<double>(k) * gamma[k];
        sigma2 += 2.0 * w * gamma[k];
    }
    const double dSb = 2.0 * sigma2 * sigma2;
    if (!(dSb > 0))
        return 1.0;
    const double bMax = std::ceil(std::min(3.0 * std::sqrt(nd), nd / 3.0));
    const double b = std::cbrt(2.0 * g * g / dSb * nd);
    return std::clamp(b, 1.0, bMax);
}

double BlockLengthRule(const std::vector<double>& returns, std::string& description)
{
    std::vector<double> squares(returns.size());
    std::transform(returns.begin(), returns.end(), squares.begin(), [](double r) { return r * r; });
    const double ofReturns = PolitisWhiteBlockLength(returns);
    const double ofSquares = PolitisWhiteBlockLength(squares);
    const double b = std::clamp(std::max(ofReturns, ofSquares), 1.0, 63.0);
    char text[160];
    std::snprintf(text, sizeof text,
                  "Politis-White: %.1f days (returns %.1f, squared returns %.1f; 1 to 63)", b,
                  ofReturns, ofSquares);
    description = text;
    return b;
}

SForecastHistory EquitySleeveHistory(const std::vector<SIndexDay>& days, double fixedIncomeRate)
{
    SForecastHistory history;
    for (std::size_t t = 1; t < days.size(); ++t) {
        const SIndexDay& a = days[t - 1];
        const SIndexDay& b = days[t];
        if (!(a.equity > 0))
            continue;
        double growth = 1.0;
        const int64_t gap = common::DaysFromCivil(b.date) - common::DaysFromCivil(a.date);
        // As the run accrues it: the rate and the year fraction in single precision.
        if (fixedIncomeRate > 0 && gap > 0)
            growth = std::pow(static_cast<double>(static_cast<float>(1.0 + fixedIncomeRate)),
                              static_cast<double>(static_cast<float>(gap / 365.0)));
        const double moved = b.fixedIncome - a.fixedIncome * growth;
        history.dates.push_back(b.date);
        history.returns.push_back((b.equity + moved) / a.equity - 1.0);
    }
    return history;
}

SForecastHistory BenchmarkHistory(const std::vector<SIndexDay>& days,
                                  const SBenchmarkSeries& benchmark)
{
    SForecastHistory history;
    std::size_t j = 0;
    double previous = kNoValue;
    for (const SIndexDay& day : days) {
        while (j < benchmark.points.size() && benchmark.points[j].date < day.date)
            ++j;
        if (j == benchmark.points.size() || benchmark.points[j].date != day.date ||
            !(benchmark.points[j].close > 0))
            continue;
        const double close = benchmark.points[j].close;
        if (std::isfinite(previous)) {
            history.dates.push_back(day.date);
            history.returns.push_back(close / previous - 1.0);
        }
        previous = close;
    }
    return history;
}

double ImpliedFixedIncomeRate(const std::vector<SIndexDay>& days)
{
    std::vector<double> rates;
    for (std::size_t t = 1; t < days.size(); ++t) {
        const int64_t gap = common::DaysFromCivil(days[t].date) - common::DaysFromCivil(days[t - 1].date);
        if (gap > 0 && days[t - 1].fixedIncome > 0 && days[t].fixedIncome > 0)
            rates.push_back(std::pow(days[t].fixedIncome / days[t - 1].fixedIncome, 365.0 / gap) - 1.0);
    }
    if (rates.empty())
        return 0.0;
    std::nth_element(rates.begin(), rates.begin() + rates.size() / 2, rates.end());
    const double rate = rates[rates.size() / 2];
    // A run at 0 % shows tiny float noise, not a rate.
    return std::fabs(rate) < 1e-7 ? 0.0 : rate;
}

double FirstDayEquityShare(const std::vector<SIndexDay>& days)
{
    if (days.empty() || !(days.front().equity + days.front().fixedIncome > 0))
        return 0.7;
    return days.front().equity / (days.front().equity + days.front().fixedIncome);
}

SForecastRules RulesFromSettings(const SCalcSettings& settings, const std::vector<SIndexDay>& days)
{
    const SCalcCondition& c = settings.condition;
    SForecastRules rules;
    rules.equityShare = settings.configure.configMode == kConfigFixed
                            ? settings.configure.fixedEquityPct / 100.0
                            : FirstDayEquityShare(days);
    rules.fixedIncomeRate = c.fixedIncomeRate;
    rules.feeFraction = c.equityFeeBp / 10000.0;
    if (c.rebalanceFlags & kRebalancePeriodic) {
        // Trading days of a period in a year of 252: weeks of 5, months of
        // 21, and the run's four "quarters" a year taken as 63 each.
        switch (c.rebalancePeriod) {
        case kPeriodDaily: rules.periodicDays = 1; break;
        case kPeriodWeekly: rules.periodicDays = 5; break;
        case kPeriodMonthly: rules.periodicDays = 21; break;
        case kPeriodQuarterly: rules.periodicDays = 63; break;
        case kPeriodCustom: rules.periodicDays = c.customRebalanceDays; break;
        default: rules.periodicDays = 1; break;
        }
        rules.periodicMinDeviation = c.periodicMinDeviationPct / 100.0;
    }
    if (c.rebalanceFlags & kRebalanceTotal) {
        rules.totalRule = true;
        rules.totalDeviation = c.totalDeviationPct / 100.0;
    }
    return rules;
}

bool RunForecast(const SForecastHistory& history, const SForecastRules& rules,
                 const SForecastOptions& options, SForecastResult& result, std::string& error,
                 const std::atomic<uint8_t>* stop)
{
    SWork work;
    work.shares = options.shares.empty() ? std::vector<double>{rules.equityShare} : options.shares;
    if (!ValidInput(history, options, work.shares, error))
        return false;
    result = SForecastResult();
    result.days = options.days;
    result.paths = options.paths;
    result.seed = options.seed;
    result.historyDays = static_cast<int>(history.returns.size());
    result.startValue = options.startValue;
    result.rules = rules;
    if (options.blockLength > 0) {
        result.blockLength = options.blockLength;
        result.blockRule = "set by hand";
    } else {
        result.blockLength = BlockLengthRule(history.returns, result.blockRule);
    }

    work.history = &history;
    work.rules = &rules;
    work.options = &options;
    work.meanBlock = result.blockLength;
    work.fixedGrowth = rules.fixedIncomeRate > 0
                           ? std::pow(1.0 + rules.fixedIncomeRate, 1.0 / kForecastDaysPerYear)
                           : 1.0;
    const std::size_t shares = work.shares.size();
    const std::size_t days = static_cast<std::size_t>(options.days);
    const std::size_t paths = static_cast<std::size_t>(options.paths);
    if (shares * days * kBins * sizeof(uint32_t) > (std::size_t{1} << 30)) {
        error = "the bands of so many shares over so long a horizon need more than 1 GB; "
                "give fewer shares or years";
        return false;
    }
    work.counts.assign(shares * days * kBins, 0);
    work.endValue.assign(shares * paths, 0);
    work.maxDrawdown.assign(shares * paths, 0);
    work.endShare.assign(shares * paths, 0);
    work.longestUnder.assign(shares * paths, 0);

    // Batches of a few paths a thread: each thread simulates its paths
    // into the batch's rows, then, past a barrier, files the values of its
    // own stretch of days into the histograms, so no two threads ever count
    // into the same place and memory stays at one batch.
    const unsigned wanted =
        options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    // Up to 128 paths a thread (few barriers), the batch's values within about 64 MB.
    const std::size_t perPath = shares * days * sizeof(double);
    const std::size_t chunk = std::clamp<std::size_t>((std::size_t{64} << 20) / (perPath * wanted), 1, 128);
    const unsigned threads =
        std::max(1u, std::min<unsigned>(wanted, static_cast<unsigned>((paths + chunk - 1) / chunk)));
    const std::size_t batch = threads * chunk;
    std::vector<double> rows(batch * shares * days);
    work.dayMin.assign(shares * days, std::numeric_limits<double>::infinity());
    work.dayMax.assign(shares * days, -std::numeric_limits<double>::infinity());
    bool stopped = false;
    std::barrier sync(static_cast<std::ptrdiff_t>(threads), [&]() noexcept {
        if (stop && stop->load(std::memory_order_relaxed))
            stopped = true;
    });
    auto worker = [&](unsigned t) {
        const std::size_t dayFrom = days * t / threads, dayTo = days * (t + 1) / threads;
        for (std::size_t first = 0; first < paths && !stopped; first += batch) {
            for (std::size_t slot = t * chunk; slot < (t + 1) * chunk && first + slot < paths; ++slot)
                SimulatePath(work, static_cast<int>(first + slot), &rows[slot * shares * days], days);
            sync.arrive_and_wait();
            const std::size_t count = std::min(batch, paths - first);
            for (std::size_t slot = 0; slot < count; ++slot)
                for (std::size_t s = 0; s < shares; ++s) {
                    const double* row = &rows[(slot * shares + s) * days];
                    for (std::size_t d = dayFrom; d < dayTo; ++d) {
                        const std::size_t at = s * days + d;
                        work.dayMin[at] = std::min(work.dayMin[at], row[d]);
                        work.dayMax[at] = std::max(work.dayMax[at], row[d]);
                        ++work.counts[at * kBins + static_cast<std::size_t>(BinOf(std::log(row[d])))];
                    }
                }
            sync.arrive_and_wait();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(worker, t);
    worker(0);
    for (std::thread& thread : pool)
        thread.join();
    if (stopped) {
        result.shares.clear();
        error = "stopped";
        return false;
    }

    const double start = options.startValue;
    const double years = static_cast<double>(options.days) / kForecastDaysPerYear;
    for (std::size_t s = 0; s < shares; ++s) {
        SForecastShare out;
        out.equityShare = work.shares[s];
        out.bands.resize(days);
        for (std::size_t d = 0; d < days; ++d) {
            const std::size_t at = s * days + d;
            for (std::size_t k = 0; k < kForecastPercentiles.size(); ++k)
                out.bands[d][k] = start * BandValue(&work.counts[at * kBins], options.paths,
                                                    kForecastPercentiles[k], work.dayMin[at], work.dayMax[at]);
        }
        const auto from = [&](const std::vector<double>& v) {
            return std::vector<double>(v.begin() + static_cast<std::ptrdiff_t>(s * paths),
                                       v.begin() + static_cast<std::ptrdiff_t>((s + 1) * paths));
        };
        std::vector<double> ends = from(work.endValue);
        std::vector<double> annual(paths), endValues(paths);
        int below = 0;
        for (std::size_t p = 0; p < paths; ++p) {
            annual[p] = std::pow(ends[p], 1.0 / years) - 1.0;
            endValues[p] = start * ends[p];
            below += ends[p] < 1.0;
        }
        const std::vector<double> drawdowns = from(work.maxDrawdown);
        out.annualReturn = Distribution(annual);
        out.endValue = Distribution(endValues);
        out.maxDrawdown = Distribution(drawdowns);
        out.meanEquityShare = Mean(from(work.endShare));
        const double n = static_cast<double>(paths);
        out.probEndBelowStart = below / n;
        for (std::size_t k = 0; k < kDrawdownLimits.size(); ++k)
            out.probDrawdownBeyond[k] =
                std::count_if(drawdowns.begin(), drawdowns.end(),
                              [&](double dd) { return dd > kDrawdownLimits[k]; }) / n;
        for (std::size_t k = 0; k < kRecoveryYears.size(); ++k) {
            const int limit = kRecoveryYears[k] * kForecastDaysPerYear;
            out.probRecoveryLonger[k] =
                std::count_if(work.longestUnder.begin() + static_cast<std::ptrdiff_t>(s * paths),
                              work.longestUnder.begin() + static_cast<std::ptrdiff_t>((s + 1) * paths),
                              [&](int u) { return u > limit; }) / n;
        }
        result.shares.push_back(std::move(out));
    }
    return true;
}

bool ForecastRun(const std::vector<SIndexDay>& days, const SForecastRules& rules,
                 const SBenchmarkSeries* benchmark, const SRunForecastRequest& request,
                 SForecastResult& result, SForecastSource& source, std::string& error,
                 const std::atomic<uint8_t>* stop)
{
    if (days.size() < 2) {
        error = "the run has fewer than two days: there is no daily return to draw from";
        return false;
    }
    source = SForecastSource();
    SForecastHistory history;
    if (request.fromBenchmark) {
        if (!benchmark || benchmark->points.empty()) {
            error = "no day series for the benchmark to draw from";
            return false;
        }
        history = BenchmarkHistory(days, *benchmark);
        source.history = "benchmark";
        source.benchmarkCode = benchmark->code;
    } else {
        history = EquitySleeveHistory(days, rules.fixedIncomeRate);
    }
    if (history.returns.empty()) {
        error = "the run leaves no daily return of its equity part to draw from";
        return false;
    }
    source.firstDate = history.dates.front();
    source.lastDate = history.dates.back();

    SForecastOptions options;
    options.days = request.days;
    options.paths = request.paths;
    options.seed = request.seed;
    options.threads = request.threads;
    options.blockLength = request.blockLength;
    options.shares = request.shares;
    options.startValue = days.back().value > 0 ? days.back().value : kIndexBase;
    if (request.scenarioFrom || request.scenarioTo) {
        const auto& d = history.dates;
        const auto first = std::lower_bound(d.begin(), d.end(), request.scenarioFrom);
        const auto last = std::upper_bound(d.begin(), d.end(), request.scenarioTo);
        if (request.scenarioTo < request.scenarioFrom || first >= last) {
            error = "the scenario's days are not in the history (" + std::to_string(source.firstDate) +
                    " to " + std::to_string(source.lastDate) + ")";
            return false;
        }
        options.scenario = std::make_pair(static_cast<int>(first - d.begin()),
                                          static_cast<int>(last - d.begin()) - 1);
        source.scenarioFrom = *first;
        source.scenarioTo = *(last - 1);
    }
    return RunForecast(history, rules, options, result, error, stop);
}

} // namespace analytics
