// The fixture run of the analytics tests (fixture/: a real run's files, its
// settings figures and its benchmark's closes), read as a caller would.
#pragma once

#include "analytics/RunData.h"
#include "analytics/RunReader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

namespace analytics::test {

// The path comes from a macro that has to be defined at compile time, so the tests find the folder
// from whatever directory they run in when it is absolute.
inline const std::filesystem::path kFixture = VELTRUM_ANALYTICS_FIXTURE;

inline SRunData FixtureRun()
{
    // A failed read is recorded with EXPECT_TRUE and does not stop here, so a run with empty lists
    // can come back. Callers check sizes before they index into rows.
    SRunData run;
    std::string error;
    EXPECT_TRUE(ReadIndexFile((kFixture / "AtvIdx900001.dat").string(), run.days, error)) << error;
    EXPECT_TRUE(ReadFundsReport((kFixture / "funds.txt").string(), run.funds, error)) << error;
    EXPECT_TRUE(ReadHoldingsReport((kFixture / "Pool.csv").string(), run.holdings, error)) << error;
    run.holdingsListed = true;
    // The object is const, so operator[] needs each key below to be in facts.json; it cannot add a
    // missing one.
    const nlohmann::json facts = nlohmann::json::parse(std::ifstream(kFixture / "facts.json"));
    run.facts.totalCapital = facts["totalCapital"];
    run.facts.fixedIncomeRate = facts["fixedIncomeRate"];
    run.facts.feeFraction = facts["feeFraction"];
    run.facts.feesPaid = facts["feesPaid"];
    return run;
}

inline SBenchmarkSeries FixtureBenchmark()
{
    SBenchmarkSeries bench{"SHHQ000001", "上证指数", {}};
    std::ifstream file(kFixture / "benchmark.csv");
    std::string line;
    // The first line is the column header and would make std::stoi throw.
    std::getline(file, line);
    while (std::getline(file, line)) {
        const std::size_t comma = line.find(',');
        bench.points.push_back({std::stoi(line.substr(0, comma)), std::stod(line.substr(comma + 1))});
    }
    return bench;
}

} // namespace analytics::test
