// The deflated Sharpe ratio and the probability of back-test overfitting.
#include "analytics/Overfitting.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace analytics {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kEulerGamma = 0.57721566490153286061;

// Acklam's rational approximation of the normal quantile (relative error
// below 1.2e-9), good as the start of one Newton step.
double QuantileGuess(double p)
{
    static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,
                                   -2.759285104469687e+02, 1.383577518672690e+02,
                                   -3.066479806614716e+01, 2.506628277459239e+00};
    static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02,
                                   -1.556989798598866e+02, 6.680131188771972e+01,
                                   -1.328068155288572e+01};
    static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01,
                                   -2.400758277161838e+00, -2.549732539343734e+00,
                                   4.374664141464968e+00, 2.938163982698783e+00};
    static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01,
                                   2.445134137142996e+00, 3.754408661907416e+00};
    constexpr double low = 0.02425;
    if (p < low) {
        double q = std::sqrt(-2 * std::log(p));
        return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
               ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    if (p > 1 - low) {
        double q = std::sqrt(-2 * std::log(1 - p));
        return -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
               ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    double q = p - 0.5;
    double r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
}

// Sums of one trial's returns over one block of rows.
struct SBlockSums {
    double sum = 0;
    double squares = 0;
    int64_t count = 0;
};

double SharpeOf(const SBlockSums& s)
{
    if (s.count < 2)
        return kNaN;
    double mean = s.sum / double(s.count);
    double variance = (s.squares - s.sum * mean) / double(s.count - 1);
    return variance > 0 ? mean / std::sqrt(variance) : kNaN;
}

// NaN (no spread, too few rows) ranks below every number.
bool Better(double a, double b)
{
    if (std::isnan(a))
        return false;
    return std::isnan(b) || a > b;
}

} // namespace

double NormalCdf(double x)
{
    return 0.5 * std::erfc(-x / std::numbers::sqrt2);
}

double NormalQuantile(double p)
{
    if (!(p >= 0 && p <= 1))
        return kNaN;
    if (p == 0)
        return -std::numeric_limits<double>::infinity();
    if (p == 1)
        return std::numeric_limits<double>::infinity();
    double x = QuantileGuess(p);
    // One Halley step on the exact distribution function.
    double e = NormalCdf(x) - p;
    double u = e * std::sqrt(2 * std::numbers::pi) * std::exp(x * x / 2);
    return x - u / (1 + x * u / 2);
}

SReturnMoments MomentsOf(std::span<const double> returns)
{
    SReturnMoments m;
    m.count = int64_t(returns.size());
    if (returns.size() < 2) {
        m.sharpe = m.skewness = m.kurtosis = kNaN;
        return m;
    }
    double mean = 0;
    for (double r : returns)
        mean += r;
    mean /= double(returns.size());
    double m2 = 0, m3 = 0, m4 = 0;
    for (double r : returns) {
        double d = r - mean;
        m2 += d * d;
        m3 += d * d * d;
        m4 += d * d * d * d;
    }
    double n = double(returns.size());
    if (m2 <= 0) {
        m.sharpe = m.skewness = m.kurtosis = kNaN;
        return m;
    }
    m.sharpe = mean / std::sqrt(m2 / (n - 1));
    m2 /= n;
    m3 /= n;
    m4 /= n;
    m.skewness = m3 / std::pow(m2, 1.5);
    m.kurtosis = m4 / (m2 * m2);
    return m;
}

double ExpectedMaxSharpe(double sharpeVariance, int64_t trials)
{
    if (trials < 1 || !(sharpeVariance >= 0))
        return kNaN;
    if (trials == 1)
        return 0;
    double n = double(trials);
    return std::sqrt(sharpeVariance) *
           ((1 - kEulerGamma) * NormalQuantile(1 - 1 / n) +
            kEulerGamma * NormalQuantile(1 - 1 / (n * std::numbers::e)));
}

double ProbabilisticSharpe(const SReturnMoments& observed, double benchmark)
{
    double sr = observed.sharpe;
    double spread = 1 - observed.skewness * sr + (observed.kurtosis - 1) / 4 * sr * sr;
    if (observed.count < 2 || !(spread > 0))
        return kNaN;
    return NormalCdf((sr - benchmark) * std::sqrt(double(observed.count - 1)) / std::sqrt(spread));
}

SDeflatedSharpe DeflatedSharpe(const SReturnMoments& observed, double sharpeVariance,
                               int64_t trials)
{
    SDeflatedSharpe d;
    d.benchmark = ExpectedMaxSharpe(sharpeVariance, trials);
    d.value = std::isnan(d.benchmark) ? kNaN : ProbabilisticSharpe(observed, d.benchmark);
    return d;
}

SOverfitting ProbabilityOfOverfitting(const std::vector<std::vector<double>>& returns,
                                      int splits)
{
    if (splits < 2 || splits % 2 != 0 || splits > 24)
        throw std::invalid_argument("the number of splits must be even, from 2 to 24");
    SOverfitting out;
    out.splits = splits;
    out.probability = kNaN;
    const std::size_t trials = returns.size();
    if (trials < 2)
        return out;
    const std::size_t rows = returns.front().size();
    for (const auto& series : returns)
        if (series.size() != rows)
            throw std::invalid_argument("every trial's returns must have the same length");
    const std::size_t blockRows = rows / std::size_t(splits);
    if (blockRows < 2)
        return out;
    const std::size_t skip = rows - blockRows * std::size_t(splits);

    // sums[trial * splits + block]
    std::vector<SBlockSums> sums(trials * std::size_t(splits));
    for (std::size_t t = 0; t < trials; ++t)
        for (std::size_t row = skip; row < rows; ++row) {
            SBlockSums& s = sums[t * std::size_t(splits) + (row - skip) / blockRows];
            double r = returns[t][row];
            s.sum += r;
            s.squares += r * r;
            ++s.count;
        }

    const uint32_t half = uint32_t(splits / 2);
    int64_t overfit = 0;
    std::vector<double> test(trials);
    for (uint32_t mask = 0; mask < (1u << splits); ++mask) {
        if (uint32_t(std::popcount(mask)) != half)
            continue;
        std::size_t best = 0;
        double bestTrain = kNaN;
        for (std::size_t t = 0; t < trials; ++t) {
            SBlockSums train, other;
            for (int b = 0; b < splits; ++b) {
                const SBlockSums& s = sums[t * std::size_t(splits) + std::size_t(b)];
                SBlockSums& into = (mask >> b) & 1 ? train : other;
                into.sum += s.sum;
                into.squares += s.squares;
                into.count += s.count;
            }
            double sharpe = SharpeOf(train);
            if (Better(sharpe, bestTrain)) {
                bestTrain = sharpe;
                best = t;
            }
            test[t] = SharpeOf(other);
        }
        // Relative rank of the chosen trial out of sample, ties halved.
        double below = 0;
        for (std::size_t t = 0; t < trials; ++t) {
            if (t == best)
                continue;
            if (Better(test[best], test[t]))
                below += 1;
            else if (!Better(test[t], test[best]))
                below += 0.5;
        }
        double w = (below + 1) / double(trials + 1);
        double logit = std::log(w / (1 - w));
        out.logits.push_back(logit);
        if (logit <= 0)
            ++overfit;
    }
    out.combinations = int64_t(out.logits.size());
    out.probability = double(overfit) / double(out.combinations);
    return out;
}

} // namespace analytics
