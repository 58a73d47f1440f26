// A real run's files (fixture/: 247 days of the example's rotation with ten
// positions, written by the engine) read back and measured, against the
// figures fixture/reference_metrics.py worked out from the definitions on
// its own. Also the readers' refusals of files that are not a run's.
#include "analytics/MetricsJson.h"
#include "analytics/RunMetrics.h"
#include "analytics/RunReader.h"
#include "tests/analytics/FixtureRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using analytics::test::FixtureBenchmark;
using analytics::test::FixtureRun;
using analytics::test::kFixture;

// The tolerance is absolute up to a magnitude of 1 and relative above it: an expected 0.12 allows
// a difference of 1e-9, an expected 250000 allows 0.00025. Whole numbers pass through double as
// well, and an expected null throws instead of comparing.
void ExpectClose(const json& expected, double actual, const std::string& what)
{
    const double e = expected.get<double>();
    EXPECT_NEAR(e, actual, 1e-9 * std::max(1.0, std::fabs(e))) << what;
}

TEST(RunFixture, FiguresMatchTheSeparateCalculation)
{
    const analytics::SRunData run = FixtureRun();
    // Both counts stop the test when they are wrong, since figures worked out over a shortened run
    // would only add dozens of misleading failures below.
    ASSERT_EQ(247u, run.days.size());
    ASSERT_EQ(247u, run.funds.size());
    const json x = json::parse(std::ifstream(kFixture / "expected.json"));
    const analytics::SRunMetrics m = analytics::ComputeMetrics(run, FixtureBenchmark());

    // Counts and dates are widened to double so that one loop can check them with the ratios. They
    // still have to match exactly in effect: for a date such as 20251201 the tolerance is about
    // 0.02, far less than one day.
    const std::pair<const char*, double> figures[] = {
        {"totalReturn", m.totalReturn},
        {"annualReturn", m.annualReturn},
        {"annualVolatility", m.annualVolatility},
        {"sharpe", m.sharpe},
        {"sortino", m.sortino},
        {"calmar", m.calmar},
        {"winRate", m.winRate},
        {"longestDrawdownDays", m.longestDrawdownDays},
        {"benchmarkTotalReturn", m.benchmarkTotalReturn},
        {"benchmarkAnnualReturn", m.benchmarkAnnualReturn},
        {"excessReturn", m.excessReturn},
        {"beta", m.beta},
        {"alpha", m.alpha},
        {"correlation", m.correlation},
        {"trackingError", m.trackingError},
        {"informationRatio", m.informationRatio},
        {"upCapture", m.upCapture},
        {"downCapture", m.downCapture},
        {"equityShareMean", m.equityShareMean},
        {"equityShareMin", m.equityShareMin},
        {"equityShareMax", m.equityShareMax},
        {"fixedIncomeEarned", m.fixedIncomeEarned},
        {"feesPaid", m.feesPaid},
        {"feesShareOfCapital", m.feesShareOfCapital},
        {"tradedValue", m.tradedValue},
        {"turnoverPerYear", m.turnoverPerYear},
        {"switchDays", m.switchDays},
        {"rebalanceDays", m.rebalanceDays},
        {"holdingsMean", m.holdingsMean},
        {"holdingsMin", m.holdingsMin},
        {"holdingsMax", m.holdingsMax},
        {"lastSwitchDate", m.lastSwitchDate},
    };
    // Looking up with at() throws for a name that expected.json lacks, so a misspelt key fails the
    // test instead of being skipped.
    for (const auto& [key, value] : figures)
        ExpectClose(x.at(key), value, key);

    auto expectDrawdown = [](const json& e, const analytics::SDrawdown& d, const std::string& what) {
        ExpectClose(e["depth"], d.depth, what + ".depth");
        EXPECT_EQ(e["peakDate"].get<int32_t>(), d.peakDate) << what;
        EXPECT_EQ(e["troughDate"].get<int32_t>(), d.troughDate) << what;
        // The struct marks a drawdown that has not recovered with date 0, while the reference file
        // writes null; null is mapped to 0 before the two are compared.
        EXPECT_EQ(e["recoveryDate"].is_null() ? 0 : e["recoveryDate"].get<int32_t>(), d.recoveryDate)
            << what; // null: not recovered
        EXPECT_EQ(e["days"].get<int32_t>(), d.days) << what;
    };
    expectDrawdown(x["maxDrawdown"], m.maxDrawdown, "maxDrawdown");
    // The sizes must agree before the loop, which indexes both lists with the same i. The order
    // counts too, because entry i is compared only with entry i.
    ASSERT_EQ(x["worstDrawdowns"].size(), m.worstDrawdowns.size());
    for (std::size_t i = 0; i < m.worstDrawdowns.size(); ++i)
        expectDrawdown(x["worstDrawdowns"][i], m.worstDrawdowns[i], "worstDrawdowns[" + std::to_string(i) + "]");

    // The table holds pointers into m, so it is valid only while m lives, here to the end of the
    // test.
    const std::pair<const char*, const analytics::SDatedFigure*> dated[] = {
        {"bestDay", &m.bestDay},     {"worstDay", &m.worstDay}, {"bestMonth", &m.bestMonth},
        {"worstMonth", &m.worstMonth}, {"bestYear", &m.bestYear}, {"worstYear", &m.worstYear}};
    for (const auto& [key, figure] : dated) {
        EXPECT_EQ(x[key]["date"].get<int32_t>(), figure->date) << key;
        ExpectClose(x[key]["value"], figure->value, key);
    }

    // An ASSERT inside this lambda leaves the lambda alone, so a wrong number of months does not
    // keep the years from being checked.
    auto expectPeriods = [](const json& e, const std::vector<analytics::SPeriodReturn>& p,
                            const char* what) {
        ASSERT_EQ(e.size(), p.size()) << what;
        for (std::size_t i = 0; i < p.size(); ++i) {
            EXPECT_EQ(e[i]["period"].get<int32_t>(), p[i].period) << what;
            ExpectClose(e[i]["value"], p[i].value, what);
            ExpectClose(e[i]["benchmark"], p[i].benchmark, what);
        }
    };
    expectPeriods(x["months"], m.months, "months");
    expectPeriods(x["years"], m.years, "years");

    // Goods held for equally many days must also come in the reference's order, as the entries are
    // compared by position.
    ASSERT_EQ(x["longestHeld"].size(), m.longestHeld.size());
    for (std::size_t i = 0; i < m.longestHeld.size(); ++i) {
        EXPECT_EQ(x["longestHeld"][i]["code"].get<std::string>(), m.longestHeld[i].code);
        EXPECT_EQ(x["longestHeld"][i]["days"].get<int32_t>(), m.longestHeld[i].days);
        EXPECT_EQ(x["longestHeld"][i]["firstDate"].get<int32_t>(), m.longestHeld[i].firstDate);
        EXPECT_EQ(x["longestHeld"][i]["lastDate"].get<int32_t>(), m.longestHeld[i].lastDate);
    }
}

// Numbers compare with a tolerance, everything else exactly; keys of the
// expected object must all be there (the document may hold more).
void ExpectSubset(const json& expected, const json& actual, const std::string& where)
{
    // Both sides must be numbers to get the tolerance, and an integer may meet a floating value. A
    // number against null falls through to the exact comparison at the end and fails there.
    if (expected.is_number() && actual.is_number()) {
        ExpectClose(expected, actual.get<double>(), where);
    } else if (expected.is_object()) {
        ASSERT_TRUE(actual.is_object()) << where;
        for (const auto& [key, value] : expected.items()) {
            // Checked before actual[key], which on a const object must not be asked for a missing
            // key. The path grows with each level, as in ".maxDrawdown.depth" or
            // ".months[0].value", and names the spot in a failure.
            ASSERT_TRUE(actual.contains(key)) << where << "." << key;
            ExpectSubset(value, actual[key], where + "." + key);
        }
    } else if (expected.is_array()) {
        ASSERT_TRUE(actual.is_array()) << where;
        // Unlike objects, arrays may not hold extra elements.
        ASSERT_EQ(expected.size(), actual.size()) << where;
        for (std::size_t i = 0; i < expected.size(); ++i)
            ExpectSubset(expected[i], actual[i], where + "[" + std::to_string(i) + "]");
    } else {
        EXPECT_EQ(expected, actual) << where;
    }
}

TEST(RunFixture, JsonCarriesEveryFigureUnderItsDocumentedName)
{
    const analytics::SRunData run = FixtureRun();
    // The ordered type keeps keys in the order they were written; the plain json type sorts them
    // by name, so the order can be checked only on this object.
    const nlohmann::ordered_json ordered =
        analytics::MetricsToJson(analytics::ComputeMetrics(run, FixtureBenchmark()), run.facts);
    // Going through text yields the plain type ExpectSubset takes and tests what a consumer would
    // parse. The library writes NaN and infinity as null, so such a figure fails against a
    // reference number.
    const json document = json::parse(ordered.dump());
    // The names are an interface (docs/run-report.md): this list changes
    // only with the document's version.
    const std::vector<std::string> keys = {
        "format", "version", "title", "settings", "totalCapital", "days", "firstDate", "lastDate",
        "finalIndex", "totalReturn", "annualReturn", "annualVolatility", "riskFreeRate", "sharpe",
        "sortino", "calmar", "maxDrawdown", "longestDrawdownDays", "worstDrawdowns", "benchmarkCode",
        "benchmarkName", "benchmarkTotalReturn", "benchmarkAnnualReturn", "excessReturn", "beta", "alpha",
        "correlation", "trackingError", "informationRatio", "upCapture", "downCapture", "winRate",
        "bestDay", "worstDay", "bestMonth", "worstMonth", "bestYear", "worstYear", "months", "years",
        "equityShareMean", "equityShareMin", "equityShareMax", "fixedIncomeEarned", "feesPaid",
        "feesEstimated", "feesShareOfCapital", "tradedValue", "turnoverPerYear", "switchDays",
        "rebalanceDays", "holdingsMean", "holdingsMin", "holdingsMax", "longestHeld", "lastSwitchDate",
        "lastSwitchHoldings"};
    std::vector<std::string> names;
    for (const auto& [key, value] : ordered.items())
        names.push_back(key);
    // Comparing whole lists catches a missing, an extra, a renamed and a moved key alike.
    EXPECT_EQ(keys, names);
    EXPECT_EQ(analytics::kJsonVersion, document["version"]);
    EXPECT_EQ(247, document["days"]);
    EXPECT_EQ("上证指数", document["benchmarkName"]);
    EXPECT_FALSE(document["feesEstimated"].get<bool>());

    // Every value the separate calculation worked out, under the same name.
    ExpectSubset(json::parse(std::ifstream(kFixture / "expected.json")), document, "");
    // The count has to be certain before elements 0 and 9 are read below.
    ASSERT_EQ(10u, document["lastSwitchHoldings"].size());
    EXPECT_EQ(document["lastSwitchDate"], 20251201);
    // Only the two ends are compared: the first holding must be worth more than the last, and the
    // order between them is not tested.
    EXPECT_GT(document["lastSwitchHoldings"][0]["marketValue"].get<double>(),
              document["lastSwitchHoldings"][9]["marketValue"].get<double>());
}

TEST(RunFixture, JsonWritesNullForWhatHasNoValue)
{
    analytics::SRunData run = FixtureRun();
    // Only the days are cut to one and the holdings emptied; the funds rows keep their full
    // length, and holdingsListed stays true.
    run.days.resize(1);
    run.holdings.clear();
    // The empty braces pass a benchmark without code, name or points, which is what leaves the
    // benchmark figures without a value.
    const json document = analytics::MetricsToJson(analytics::ComputeMetrics(run, {}), run.facts);
    // The keys must still be present with null as their value, because operator[] on this const
    // document may not be given an absent key.
    for (const char* key : {"annualVolatility", "sharpe", "beta", "benchmarkCode", "excessReturn"})
        EXPECT_TRUE(document[key].is_null()) << key;
    EXPECT_TRUE(document["maxDrawdown"]["recoveryDate"].is_null());
    // Switches are known from the holdings, so clearing those leaves no last date to write.
    EXPECT_TRUE(document["lastSwitchDate"].is_null());
    EXPECT_EQ(1, document["days"]);
}

TEST(RunFixture, ReportRowsReadAsWritten)
{
    const analytics::SRunData run = FixtureRun();
    // 20250102,000032,中丰地产,24900,69969.000000 (the name GBK in the file).
    ASSERT_FALSE(run.holdings.empty());
    EXPECT_EQ(20250102, run.holdings[0].date);
    // The code is text, so its leading zeros survive; read as a number it would become 32.
    EXPECT_EQ("000032", run.holdings[0].code);
    EXPECT_EQ("中丰地产", run.holdings[0].name);
    EXPECT_EQ(24900, run.holdings[0].shares);
    // The value is the whole position's, not a price: 24900 shares at 2.81 make 69969.
    EXPECT_DOUBLE_EQ(69969.0, run.holdings[0].marketValue);
    // 20250102,699301.28,698693.00,608.28,300000.00,999301.28
    EXPECT_EQ(20250102, run.funds[0].date);
    // The row adds up: 698693.00 in goods and 608.28 in cash make the 699301.28 of the second
    // column, and 300000.00 more gives the total of 999301.28.
    EXPECT_DOUBLE_EQ(698693.00, run.funds[0].marketValue);
    EXPECT_DOUBLE_EQ(608.28, run.funds[0].cash);
    EXPECT_DOUBLE_EQ(999301.28, run.funds[0].total);
    EXPECT_EQ(run.funds[0].date, run.days[0].date);
    // The index file and the funds report describe the same day, but the report is rounded to two
    // decimals, hence a tolerance of half a cent.
    EXPECT_NEAR(run.funds[0].total, run.days[0].equity + run.days[0].fixedIncome, 0.005);
}

class ReaderRefusals : public ::testing::Test {
protected:
    // The folder may be left from an earlier run; create_directories accepts that, and Write
    // replaces files of the same name.
    void SetUp() override { m_dir = fs::path(::testing::TempDir()) / "analytics-reader"; fs::create_directories(m_dir); }
    std::string Write(const char* name, const std::string& text)
    {
        const fs::path path = m_dir / name;
        // Binary mode keeps line endings and zero bytes as given. The temporary stream closes at
        // the end of this statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    fs::path m_dir;
};

TEST_F(ReaderRefusals, MissingFilesBadLinesAndCutIndexFiles)
{
    std::string error;
    std::vector<analytics::SFundsRow> funds;
    std::vector<analytics::SHoldingRow> holdings;
    std::vector<analytics::SIndexDay> days;

    EXPECT_FALSE(analytics::ReadFundsReport((m_dir / "none.txt").string(), funds, error));
    EXPECT_NE(std::string::npos, error.find("cannot open"));

    const std::string bad = Write("funds.txt", "header\n20240102,1,2,3,4,5\r\n20240103,1,x,3,4,5\n");
    EXPECT_FALSE(analytics::ReadFundsReport(bad, funds, error));
    EXPECT_NE(std::string::npos, error.find("line 3")) << error;
    EXPECT_TRUE(funds.empty());

    // With CRLF endings the last field arrives as "5" followed by a carriage return, and must
    // still read as 5.
    const std::string crlf = Write("funds2.txt", "header\r\n20240102,1,2,3,4,5\r\n");
    ASSERT_TRUE(analytics::ReadFundsReport(crlf, funds, error)) << error;
    ASSERT_EQ(1u, funds.size());
    EXPECT_DOUBLE_EQ(5, funds[0].total);

    // A name with a comma in it keeps the comma; a short line is refused.
    const std::string pool = Write("pool.csv", "header\n20240102,600000,A,B,100,1000.5\n20240102,600001,100\n");
    EXPECT_FALSE(analytics::ReadHoldingsReport(pool, holdings, error));
    EXPECT_NE(std::string::npos, error.find("line 3")) << error;
    const std::string named = Write("pool2.csv", "header\n20240102,600000,A,B,100,1000.5\n");
    ASSERT_TRUE(analytics::ReadHoldingsReport(named, holdings, error)) << error;
    // The date and code are taken from the front and the shares and value from the back, so what
    // lies between, comma included, is the name.
    EXPECT_EQ("A,B", holdings[0].name);
    EXPECT_EQ(100, holdings[0].shares);

    // 41 is prime, so records of any size from 2 to 40 bytes cannot fill the file evenly, and the
    // reader has to see it as cut.
    const std::string cut = Write("cut.dat", std::string(41, '\0'));
    EXPECT_FALSE(analytics::ReadIndexFile(cut, days, error));
    EXPECT_NE(std::string::npos, error.find("whole number")) << error;
    // No bytes at all is a valid file with zero days, not an error, so callers must handle an
    // empty list after a successful read.
    const std::string empty = Write("empty.dat", "");
    EXPECT_TRUE(analytics::ReadIndexFile(empty, days, error));
    EXPECT_TRUE(days.empty());
}

} // namespace
