// The overfitting figures against the worked example of the deflated Sharpe
// ratio's paper, a direct computation of the cross-validation from the raw
// rows, and planted sweeps whose answer is known: one trial better
// everywhere (no overfitting), a trial that wins only in one half, and pure
// noise (about one half).
#include "analytics/Overfitting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using analytics::DeflatedSharpe;
using analytics::ExpectedMaxSharpe;
using analytics::MomentsOf;
using analytics::NormalQuantile;
using analytics::ProbabilityOfOverfitting;
using analytics::SReturnMoments;

TEST(Overfitting, NormalQuantileMatchesTabulatedValues)
{
    struct Case {
        double p, z;
    };
    for (Case c : {Case{0.5, 0.0}, Case{0.975, 1.959963984540054}, Case{0.99, 2.326347874040841},
                   Case{0.001, -3.090232306167814}, Case{1e-10, -6.361340902404056}}) {
        EXPECT_NEAR(NormalQuantile(c.p), c.z, 1e-12) << c.p;
        EXPECT_NEAR(analytics::NormalCdf(c.z), c.p, 1e-14) << c.p;
    }
    EXPECT_TRUE(std::isinf(NormalQuantile(0)));
    EXPECT_TRUE(std::isnan(NormalQuantile(1.5)));
}

// Bailey and López de Prado's numerical example: 100 trials whose annualised
// Sharpe ratios vary by 1/2, five years of daily returns (T = 1250), an
// annualised Sharpe ratio of 2.5, skewness -3 and kurtosis 10. The paper
// gives an expected maximum of about 0.1132 per day and a deflated Sharpe
// ratio of about 0.9004.
TEST(Overfitting, DeflatedSharpeReproducesThePapersExample)
{
    SReturnMoments observed;
    observed.count = 1250;
    observed.sharpe = 2.5 / std::sqrt(250.0);
    observed.skewness = -3;
    observed.kurtosis = 10;
    auto d = DeflatedSharpe(observed, 0.5 / 250.0, 100);
    EXPECT_NEAR(d.benchmark, 0.1132, 5e-5);
    EXPECT_NEAR(d.value, 0.9004, 5e-4);
}

TEST(Overfitting, ExpectedMaximumGrowsWithTheTrialsAndNeedsSome)
{
    EXPECT_EQ(ExpectedMaxSharpe(1.0, 1), 0.0);
    EXPECT_TRUE(std::isnan(ExpectedMaxSharpe(1.0, 0)));
    double last = 0;
    for (int64_t n : {2, 10, 100, 1000, 10000}) {
        double e = ExpectedMaxSharpe(1.0, n);
        EXPECT_GT(e, last) << n;
        last = e;
    }
    // Ten independent trials without skill already reach about 1.57 standard
    // deviations of their Sharpe ratios.
    EXPECT_NEAR(ExpectedMaxSharpe(1.0, 10), 1.5746, 1e-3);
}

TEST(Overfitting, MomentsOfASeries)
{
    std::vector<double> r{0.01, -0.02, 0.03, 0.0};
    auto m = MomentsOf(r);
    EXPECT_EQ(m.count, 4);
    // mean 0.005, sample sd sqrt(0.0013 / 3)
    EXPECT_NEAR(m.sharpe, 0.005 / std::sqrt(0.0013 / 3), 1e-12);
    EXPECT_NEAR(m.skewness, 0.0, 1e-12); // deviations 0.005 -0.025 0.025 -0.005
    EXPECT_TRUE(std::isnan(MomentsOf(std::vector<double>{0.01, 0.01}).sharpe));
    EXPECT_TRUE(std::isnan(MomentsOf(std::vector<double>{0.01}).sharpe));
}

double SharpeOfRows(const std::vector<double>& r, const std::vector<std::size_t>& rows)
{
    double mean = 0;
    for (std::size_t i : rows)
        mean += r[i];
    mean /= double(rows.size());
    double v = 0;
    for (std::size_t i : rows)
        v += (r[i] - mean) * (r[i] - mean);
    return mean / std::sqrt(v / double(rows.size() - 1));
}

// The cross-validation written out from the raw rows, for comparison.
double DirectOverfitting(const std::vector<std::vector<double>>& returns, int splits)
{
    std::size_t rows = returns[0].size(), size = rows / std::size_t(splits);
    std::size_t skip = rows - size * std::size_t(splits);
    std::vector<int> chosen(std::size_t(splits), 0);
    std::fill(chosen.begin() + splits / 2, chosen.end(), 1);
    int count = 0, overfit = 0;
    do {
        std::vector<std::size_t> train, test;
        for (std::size_t row = skip; row < rows; ++row)
            (chosen[(row - skip) / size] ? train : test).push_back(row);
        std::size_t best = 0;
        for (std::size_t t = 1; t < returns.size(); ++t)
            if (SharpeOfRows(returns[t], train) > SharpeOfRows(returns[best], train))
                best = t;
        double mine = SharpeOfRows(returns[best], test), below = 0;
        for (std::size_t t = 0; t < returns.size(); ++t)
            if (t != best)
                below += SharpeOfRows(returns[t], test) < mine ? 1 : 0;
        double w = (below + 1) / double(returns.size() + 1);
        ++count;
        overfit += w <= 0.5 ? 1 : 0;
    } while (std::next_permutation(chosen.begin(), chosen.end()));
    return double(overfit) / count;
}

std::vector<std::vector<double>> Noise(std::size_t trials, std::size_t rows, unsigned seed)
{
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> normal(0.0005, 0.01);
    std::vector<std::vector<double>> r(trials, std::vector<double>(rows));
    for (auto& series : r)
        for (double& x : series)
            x = normal(rng);
    return r;
}

TEST(Overfitting, CrossValidationAgreesWithTheDirectComputation)
{
    for (auto [trials, rows, splits] : {std::tuple{3, 17, 4}, {8, 64, 8}, {20, 250, 6}}) {
        auto r = Noise(std::size_t(trials), std::size_t(rows), unsigned(rows));
        auto pbo = ProbabilityOfOverfitting(r, splits);
        EXPECT_DOUBLE_EQ(pbo.probability, DirectOverfitting(r, splits)) << trials << " " << rows;
        // C(splits, splits / 2) choices of the training half.
        int64_t c = 1;
        for (int k = 1; k <= splits / 2; ++k)
            c = c * (splits / 2 + k) / k;
        EXPECT_EQ(pbo.combinations, c);
        EXPECT_EQ(pbo.logits.size(), std::size_t(c));
    }
}

TEST(Overfitting, PlantedSweeps)
{
    // One trial is the noise plus a clear edge on every day: it is chosen
    // and wins out of sample in every split.
    auto dominant = Noise(10, 400, 7);
    for (double& x : dominant[3])
        x += 0.01;
    EXPECT_EQ(ProbabilityOfOverfitting(dominant, 8).probability, 0.0);

    // A trial that wins only in the first half and loses in the second: the
    // splits that train on the first half pick it and see it fail.
    auto decaying = Noise(10, 400, 8);
    for (std::size_t i = 0; i < 400; ++i)
        decaying[5][i] += i < 200 ? 0.01 : -0.01;
    EXPECT_GT(ProbabilityOfOverfitting(decaying, 8).probability, 0.2);

    // Without any skill the chosen trial is as likely below the median as
    // above it.
    double sum = 0;
    for (unsigned seed = 1; seed <= 10; ++seed)
        sum += ProbabilityOfOverfitting(Noise(30, 500, seed), 10).probability;
    EXPECT_NEAR(sum / 10, 0.5, 0.15);
}

TEST(Overfitting, RefusesWhatItCannotSplit)
{
    auto r = Noise(4, 100, 1);
    EXPECT_THROW(ProbabilityOfOverfitting(r, 3), std::invalid_argument);
    EXPECT_THROW(ProbabilityOfOverfitting(r, 0), std::invalid_argument);
    r[2].pop_back();
    EXPECT_THROW(ProbabilityOfOverfitting(r, 4), std::invalid_argument);
    // Blocks of one row have no spread; one trial has nothing to choose from.
    EXPECT_TRUE(std::isnan(ProbabilityOfOverfitting(Noise(4, 7, 1), 4).probability));
    EXPECT_TRUE(std::isnan(ProbabilityOfOverfitting(Noise(1, 100, 1), 4).probability));
}

} // namespace
