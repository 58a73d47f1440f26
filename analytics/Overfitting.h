// How much of a sweep's best result the search itself may have made: the
// deflated Sharpe ratio (Bailey and López de Prado, "The Deflated Sharpe
// Ratio", Journal of Portfolio Management 40(5), 2014) and the probability
// of back-test overfitting by combinatorially symmetric cross-validation
// (Bailey, Borwein, López de Prado and Zhu, "The Probability of Backtest
// Overfitting", Journal of Computational Finance 20(4), 2017). The formulas
// are written out in docs/run-report.md. Sharpe ratios here are per period
// (per trading day), not annualised.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace analytics {

// The standard normal distribution function and its inverse (p in (0, 1);
// 0 and 1 give -inf and +inf).
double NormalCdf(double x);
double NormalQuantile(double p);

// The figures of one return series the deflated Sharpe ratio reads.
struct SReturnMoments {
    int64_t count = 0;   // observations
    double sharpe = 0;   // mean / sample standard deviation (n - 1)
    double skewness = 0; // third central moment / second^1.5
    double kurtosis = 3; // fourth central moment / second^2 (3 for a normal law)
};
// NaN figures when there are fewer than two observations or no spread.
SReturnMoments MomentsOf(std::span<const double> returns);

// The Sharpe ratio the best of `trials` independent trials is expected to
// reach when none has any skill, given the variance of the trials' Sharpe
// ratios: sqrt(V) * ((1 - g) Z(1 - 1/N) + g Z(1 - 1/(N e))), g the
// Euler-Mascheroni constant. One trial (nothing was chosen) gives 0.
double ExpectedMaxSharpe(double sharpeVariance, int64_t trials);

// The probability that the true Sharpe ratio exceeds `benchmark`, given the
// observed one and its series' length, skewness and kurtosis.
double ProbabilisticSharpe(const SReturnMoments& observed, double benchmark);

struct SDeflatedSharpe {
    double benchmark = 0; // the expected maximum Sharpe ratio of the trials
    double value = 0;     // probabilistic Sharpe ratio against it
};
// The deflated Sharpe ratio of the chosen trial `observed` among `trials`
// whose Sharpe ratios have the variance `sharpeVariance`.
SDeflatedSharpe DeflatedSharpe(const SReturnMoments& observed, double sharpeVariance,
                               int64_t trials);

// The probability of back-test overfitting. `returns` holds one series of
// per-period returns per trial, all of one length T. The T rows are cut into
// `splits` blocks of equal size (an even number, at least 2; the oldest
// T mod splits rows are left out). For every choice of half the blocks as
// the training set, the trial with the best Sharpe ratio there is ranked by
// its Sharpe ratio on the other half; the probability is the share of
// choices where it ranks in the lower half (logit <= 0).
struct SOverfitting {
    int splits = 0;
    int64_t combinations = 0;
    double probability = 0;      // NaN when it cannot be computed
    std::vector<double> logits;  // ln(w / (1 - w)) per combination, w the relative rank
};
SOverfitting ProbabilityOfOverfitting(const std::vector<std::vector<double>>& returns,
                                      int splits);

} // namespace analytics
