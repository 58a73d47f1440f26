// The performance figures of a run, computed in a few passes over its days.
#include "analytics/RunMetrics.h"

#include "common/CivilDate.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <numeric>
#include <span>

namespace analytics {

namespace {

const double kSqrtYear = std::sqrt(kTradingDaysPerYear);

double Mean(std::span<const double> x)
{
    if (x.empty())
        return kNoValue;
    return std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(x.size());
}

// Sample covariance (n - 1); NaN below two values.
double Covariance(std::span<const double> x, std::span<const double> y)
{
    const std::size_t n = x.size();
    if (n < 2)
        return kNoValue;
    const double mx = Mean(x), my = Mean(y);
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += (x[i] - mx) * (y[i] - my);
    return sum / static_cast<double>(n - 1);
}

double Deviation(std::span<const double> x) { return std::sqrt(Covariance(x, x)); }

double Ratio(double a, double b) { return b != 0 && std::isfinite(b) ? a / b : kNoValue; }

// (Π(1 + x)) ^ (252 / count) - 1 over the returns x.
double Annualised(const std::vector<double>& x)
{
    if (x.empty())
        return kNoValue;
    double growth = 1;
    for (double v : x)
        growth *= 1 + v;
    if (growth <= 0)
        return -1;
    return std::pow(growth, kTradingDaysPerYear / static_cast<double>(x.size())) - 1;
}

// The benchmark's close on each day of the run: the last close on or
// before it, or its first close for days before the series begins.
std::vector<double> AlignBenchmark(const std::vector<SIndexDay>& days,
                                   const std::vector<SPricePoint>& points)
{
    std::vector<double> closes;
    if (points.empty())
        return closes;
    closes.reserve(days.size());
    std::size_t next = 0;
    double close = points.front().close;
    for (const SIndexDay& day : days) {
        while (next < points.size() && points[next].date <= day.date)
            close = points[next++].close;
        closes.push_back(close);
    }
    return closes;
}

void ComputeDrawdowns(const std::vector<SIndexDay>& days, const SMetricOptions& options,
                      SRunMetrics& m)
{
    std::vector<SDrawdown> falls;
    double peak = kIndexBase;
    int32_t peakDate = days.front().date;
    SDrawdown open;
    bool under = false;
    double trough = 0;
    m.underwater.reserve(days.size());
    for (const SIndexDay& day : days) {
        if (day.value >= peak) {
            if (under) {
                open.recoveryDate = day.date;
                falls.push_back(open);
                under = false;
            }
            peak = day.value;
            peakDate = day.date;
            m.underwater.push_back(peak > 0 ? day.value / peak - 1 : 0);
            continue;
        }
        if (!under) {
            open = SDrawdown{0, peakDate, day.date, 0, 0};
            trough = day.value;
            under = true;
        }
        ++open.days;
        if (day.value < trough) {
            trough = day.value;
            open.troughDate = day.date;
        }
        open.depth = peak > 0 ? (peak - trough) / peak : 0;
        m.underwater.push_back(peak > 0 ? day.value / peak - 1 : 0);
    }
    if (under)
        falls.push_back(open);

    for (const SDrawdown& fall : falls)
        m.longestDrawdownDays = std::max(m.longestDrawdownDays, fall.days);
    std::stable_sort(falls.begin(), falls.end(),
                     [](const SDrawdown& a, const SDrawdown& b) { return a.depth > b.depth; });
    if (!falls.empty())
        m.maxDrawdown = falls.front();
    falls.resize(std::min<std::size_t>(falls.size(),
                                       static_cast<std::size_t>(std::max(0, options.worstDrawdownCount))));
    m.worstDrawdowns = std::move(falls);
}

void ComputeBenchmark(const std::vector<double>& closes, const SBenchmarkSeries& benchmark,
                      double rfDaily, SRunMetrics& m)
{
    const double base = closes.front();
    if (!(base > 0))
        return;
    m.benchmarkCode = benchmark.code;
    m.benchmarkName = benchmark.name;
    const std::size_t n = closes.size();
    std::vector<double> b(n), active(n);
    double previous = base;
    m.benchmarkIndex.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        b[i] = previous > 0 ? closes[i] / previous - 1 : 0;
        previous = closes[i];
        active[i] = m.dailyReturns[i] - b[i];
        m.benchmarkIndex.push_back(kIndexBase * closes[i] / base);
    }
    const std::span<const double> r(m.dailyReturns);
    m.benchmarkTotalReturn = closes.back() / base - 1;
    m.benchmarkAnnualReturn =
        m.benchmarkTotalReturn > -1
            ? std::pow(1 + m.benchmarkTotalReturn, kTradingDaysPerYear / static_cast<double>(n)) - 1
            : -1;
    m.excessReturn = m.totalReturn - m.benchmarkTotalReturn;

    const double covariance = Covariance(r, b);
    const double varianceB = Covariance(b, b);
    m.beta = Ratio(covariance, varianceB);
    if (std::isfinite(m.beta))
        m.alpha = std::pow(1 + (Mean(r) - rfDaily) - m.beta * (Mean(b) - rfDaily),
                           kTradingDaysPerYear) - 1;
    m.correlation = Ratio(covariance, Deviation(r) * Deviation(b));
    const double activeDeviation = Deviation(active);
    m.trackingError = activeDeviation * kSqrtYear;
    m.informationRatio = Ratio(Mean(active), activeDeviation) * kSqrtYear;

    std::vector<double> upRun, upBench, downRun, downBench;
    for (std::size_t i = 0; i < n; ++i) {
        if (b[i] > 0) {
            upRun.push_back(r[i]);
            upBench.push_back(b[i]);
        } else if (b[i] < 0) {
            downRun.push_back(r[i]);
            downBench.push_back(b[i]);
        }
    }
    m.upCapture = Ratio(Annualised(upRun), Annualised(upBench));
    m.downCapture = Ratio(Annualised(downRun), Annualised(downBench));
}

// Monthly and yearly returns: the last value of each period against the last
// value before it (the base before the first day).
std::vector<SPeriodReturn> PeriodReturns(const std::vector<SIndexDay>& days,
                                         const std::vector<double>& benchIndex, int32_t divisor)
{
    std::vector<SPeriodReturn> periods;
    double before = kIndexBase, benchBefore = kIndexBase;
    for (std::size_t i = 0; i < days.size(); ++i) {
        const int32_t period = days[i].date / divisor;
        const bool last = i + 1 == days.size() || days[i + 1].date / divisor != period;
        if (!last)
            continue;
        SPeriodReturn p;
        p.period = period;
        p.value = before > 0 ? days[i].value / before - 1 : kNoValue;
        before = days[i].value;
        if (!benchIndex.empty()) {
            p.benchmark = benchIndex[i] / benchBefore - 1;
            benchBefore = benchIndex[i];
        }
        periods.push_back(p);
    }
    return periods;
}

void BestAndWorst(const std::vector<SPeriodReturn>& periods, SDatedFigure& best,
                  SDatedFigure& worst)
{
    for (const SPeriodReturn& p : periods) {
        if (!std::isfinite(p.value))
            continue;
        if (best.date == 0 || p.value > best.value)
            best = {p.period, p.value};
        if (worst.date == 0 || p.value < worst.value)
            worst = {p.period, p.value};
    }
}

void ComputeAllocation(const SRunData& run, SRunMetrics& m)
{
    double sum = 0, lo = kNoValue, hi = kNoValue;
    int32_t counted = 0;
    m.equityShare.reserve(run.days.size());
    for (const SIndexDay& day : run.days) {
        const double total = day.equity + day.fixedIncome;
        const double share = total > 0 ? day.equity / total : kNoValue;
        m.equityShare.push_back(share);
        if (!std::isfinite(share))
            continue;
        sum += share;
        lo = counted == 0 ? share : std::min(lo, share);
        hi = counted == 0 ? share : std::max(hi, share);
        ++counted;
    }
    if (counted > 0) {
        m.equityShareMean = sum / counted;
        m.equityShareMin = lo;
        m.equityShareMax = hi;
    }

    // Interest as the run books it: the rate and the year fraction in single
    // precision, the power in double.
    const float rate = static_cast<float>(run.facts.fixedIncomeRate);
    if (rate > 0.0f) {
        const float base = 1.0f + rate;
        for (std::size_t i = 1; i < run.days.size(); ++i) {
            const int64_t calendarDays = common::DaysFromCivil(run.days[i].date) -
                                         common::DaysFromCivil(run.days[i - 1].date);
            if (calendarDays <= 0)
                continue;
            const float years = static_cast<float>(calendarDays) / 365.0f;
            m.fixedIncomeEarned += run.days[i - 1].fixedIncome *
                                   (std::pow(static_cast<double>(base), static_cast<double>(years)) - 1.0);
        }
    }
}

// One stock held at a day's close; a day's holdings are sorted by code.
struct SPosition {
    std::string_view code;
    int64_t shares = 0;
    double price = 0;
};
using DayHoldings = std::vector<SPosition>;

// The day's rows as positions, one per code (rows of one code added up).
void CollectDay(const std::vector<const SHoldingRow*>& listed, DayHoldings& today)
{
    today.clear();
    for (const SHoldingRow* row : listed)
        today.push_back({row->code, row->shares,
                         row->shares != 0 ? row->marketValue / static_cast<double>(row->shares) : 0});
    std::stable_sort(today.begin(), today.end(),
                     [](const SPosition& a, const SPosition& b) { return a.code < b.code; });
    std::size_t out = 0;
    for (std::size_t i = 0; i < today.size(); ++i) {
        if (out > 0 && today[out - 1].code == today[i].code) {
            today[out - 1].shares += today[i].shares;
            today[out - 1].price = today[i].price;
        } else {
            today[out++] = today[i];
        }
    }
    today.resize(out);
}

void ComputeHoldings(const SRunData& run, const SMetricOptions& options, SRunMetrics& m)
{
    // Rows grouped by day, in date order.
    std::vector<const SHoldingRow*> rows;
    rows.reserve(run.holdings.size());
    for (const SHoldingRow& row : run.holdings)
        rows.push_back(&row);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const SHoldingRow* a, const SHoldingRow* b) { return a->date < b->date; });

    std::unordered_map<std::string_view, SHoldingStay> stays;
    DayHoldings previous, today;
    std::vector<const SHoldingRow*> listed;
    double traded = 0;
    std::size_t next = 0;
    int64_t heldSum = 0;
    m.holdingsCount.reserve(run.days.size());
    for (const SIndexDay& day : run.days) {
        while (next < rows.size() && rows[next]->date < day.date)
            ++next; // rows of a day that is not in the run
        listed.clear();
        for (; next < rows.size() && rows[next]->date == day.date; ++next) {
            const SHoldingRow& row = *rows[next];
            listed.push_back(&row);
            SHoldingStay& stay = stays[row.code];
            if (stay.days == 0) {
                stay.code = row.code;
                stay.firstDate = day.date;
            }
            if (stay.lastDate != day.date)
                ++stay.days;
            stay.name = row.name;
            stay.lastDate = day.date;
        }
        CollectDay(listed, today);

        // Both days sorted by code: bought, sold and kept in one walk.
        bool sameStocks = today.size() == previous.size();
        bool sameShares = sameStocks;
        std::size_t i = 0, j = 0;
        while (i < today.size() || j < previous.size()) {
            if (j == previous.size() || (i < today.size() && today[i].code < previous[j].code)) {
                sameStocks = sameShares = false;
                traded += static_cast<double>(std::llabs(today[i].shares)) * today[i].price;
                ++i;
            } else if (i == today.size() || previous[j].code < today[i].code) {
                sameStocks = sameShares = false;
                traded += static_cast<double>(previous[j].shares) * previous[j].price; // sold out at its last close
                ++j;
            } else {
                if (today[i].shares != previous[j].shares)
                    sameShares = false;
                traded += static_cast<double>(std::llabs(today[i].shares - previous[j].shares)) * today[i].price;
                ++i;
                ++j;
            }
        }
        if (!sameStocks) {
            ++m.switchDays;
            if (!today.empty()) {
                m.lastSwitchDate = day.date;
                m.lastSwitchHoldings.clear();
                for (const SHoldingRow* row : listed)
                    m.lastSwitchHoldings.push_back(*row);
            }
        } else if (!sameShares) {
            ++m.rebalanceDays;
        }

        const int32_t count = static_cast<int32_t>(today.size());
        m.holdingsCount.push_back(count);
        heldSum += count;
        m.holdingsMin = m.holdingsCount.size() == 1 ? count : std::min(m.holdingsMin, count);
        m.holdingsMax = std::max(m.holdingsMax, count);
        std::swap(previous, today);
    }
    if (!run.days.empty())
        m.holdingsMean = static_cast<double>(heldSum) / static_cast<double>(run.days.size());
    std::stable_sort(m.lastSwitchHoldings.begin(), m.lastSwitchHoldings.end(),
                     [](const SHoldingRow& a, const SHoldingRow& b) {
                         return a.marketValue > b.marketValue;
                     });

    std::vector<SHoldingStay> longest;
    longest.reserve(stays.size());
    for (auto& [code, stay] : stays)
        longest.push_back(std::move(stay));
    std::sort(longest.begin(), longest.end(), [](const SHoldingStay& a, const SHoldingStay& b) {
        return a.days != b.days ? a.days > b.days : a.code < b.code;
    });
    longest.resize(std::min<std::size_t>(longest.size(),
                                         static_cast<std::size_t>(std::max(0, options.longestHeldCount))));
    m.longestHeld = std::move(longest);
    m.tradedValue = traded;
}

void ComputeTrading(const SRunData& run, SRunMetrics& m)
{
    const SRunFacts& facts = run.facts;
    const bool feesKnown = std::isfinite(facts.feesPaid);
    // The run's fees name its traded value exactly; the holdings only estimate it.
    if (feesKnown && facts.feeFraction > 0)
        m.tradedValue = facts.feesPaid / facts.feeFraction;
    if (feesKnown) {
        m.feesPaid = facts.feesPaid;
    } else if (std::isfinite(m.tradedValue)) {
        m.feesPaid = m.tradedValue * facts.feeFraction;
        m.feesEstimated = true;
    }
    m.feesShareOfCapital = Ratio(m.feesPaid, facts.totalCapital);

    double assets = 0;
    for (const SIndexDay& day : run.days)
        assets += day.equity + day.fixedIncome;
    const double meanAssets = assets / static_cast<double>(run.days.size());
    const double years = static_cast<double>(run.days.size()) / kTradingDaysPerYear;
    m.turnoverPerYear = Ratio(Ratio(m.tradedValue / 2, meanAssets), years);
}

} // namespace

SRunMetrics ComputeMetrics(const SRunData& run, const SBenchmarkSeries& benchmark,
                           const SMetricOptions& options)
{
    SRunMetrics m;
    m.riskFreeRate = options.riskFreeRate.value_or(run.facts.fixedIncomeRate);
    m.days = static_cast<int32_t>(run.days.size());
    if (run.days.empty())
        return m;
    const std::vector<SIndexDay>& days = run.days;
    m.firstDate = days.front().date;
    m.lastDate = days.back().date;
    m.finalIndex = days.back().value;
    m.totalReturn = m.finalIndex / kIndexBase - 1;
    m.annualReturn = m.finalIndex > 0
                         ? std::pow(m.finalIndex / kIndexBase, kTradingDaysPerYear / m.days) - 1
                         : -1;

    const double rfDaily = std::pow(1 + m.riskFreeRate, 1 / kTradingDaysPerYear) - 1;
    double previous = kIndexBase;
    double downside = 0;
    int32_t wins = 0;
    m.dailyReturns.reserve(days.size());
    for (const SIndexDay& day : days) {
        const double r = previous > 0 ? day.value / previous - 1 : 0;
        previous = day.value;
        m.dailyReturns.push_back(r);
        const double excess = std::min(r - rfDaily, 0.0);
        downside += excess * excess;
        wins += r > 0 ? 1 : 0;
        if (m.bestDay.date == 0 || r > m.bestDay.value)
            m.bestDay = {day.date, r};
        if (m.worstDay.date == 0 || r < m.worstDay.value)
            m.worstDay = {day.date, r};
    }
    const std::span<const double> r(m.dailyReturns);
    const double meanExcess = Mean(r) - rfDaily;
    const double deviation = Deviation(r);
    m.annualVolatility = deviation * kSqrtYear;
    m.sharpe = Ratio(meanExcess, deviation) * kSqrtYear;
    const double downsideRisk = std::sqrt(downside / m.days) * kSqrtYear;
    m.sortino = Ratio(meanExcess * kTradingDaysPerYear, downsideRisk);
    m.winRate = static_cast<double>(wins) / m.days;

    ComputeDrawdowns(days, options, m);
    m.calmar = Ratio(m.annualReturn, m.maxDrawdown.depth);

    const std::vector<double> closes = AlignBenchmark(days, benchmark.points);
    if (!closes.empty())
        ComputeBenchmark(closes, benchmark, rfDaily, m);

    m.months = PeriodReturns(days, m.benchmarkIndex, 100);
    m.years = PeriodReturns(days, m.benchmarkIndex, 10000);
    BestAndWorst(m.months, m.bestMonth, m.worstMonth);
    BestAndWorst(m.years, m.bestYear, m.worstYear);

    ComputeAllocation(run, m);
    if (run.holdingsListed)
        ComputeHoldings(run, options, m);
    ComputeTrading(run, m);
    return m;
}

} // namespace analytics
