// The report files keep their number format whatever locale the process
// runs under: a point before the decimals, never a comma, so the
// comma-separated columns stay where they are.
#include "engine/CalcEngine.h"
#include "tests/support/Builders.h"
#include "tests/support/EngineTestMarket.h"
#include "tests/support/ProcessLocale.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(ReportFormat, DecimalPointUnderACommaLocale)
{
    const testsupport::CTempFolder temp("veltrum_report");
    const fs::path dir = temp.Path();

    enginetest::CEngineTestMarket market;
    market.SetHomeDir(dir.string());
    const auto dates = enginetest::Weekdays(20240101, 4);
    market.Calendar(dates);
    market.Stock("SHHQ600000", "浦发银行", std::vector<float>(4, 12.34f));
    market.Values("SHHQ600000", builders::kValueField, std::vector<float>(4, 1.0f));
    market.AddToBoard("SHHQ600000");
    SCalcSettings s = builders::BasicSettings(dates[1], 1);
    s.configure.fixedEquityPct = 50.0f;
    s.condition.writeHoldingsReport = 1;
    const std::string report = (dir / "a.csv").string();
    std::strcpy(s.condition.holdingsReportPath, report.c_str());
    CCalcEngine engine(market.Services());
    engine.SetSettings(s);
    engine.SetBoard(market.Board());
    {
        const testsupport::CProcessLocale comma(testsupport::kDecimalCommaLocale);
        if (!comma.Ready())
            return;
        engine.RunSimulation(nullptr);
        // The run leaves the process's own rules in place.
        EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    }

    const auto hold = Lines(dir / "a.csv");
    ASSERT_EQ(hold.size(), 3u);
    EXPECT_EQ(hold[1], common::Utf8ToGbk("20240102,600000,浦发银行,40400,498536.000000"));
    const auto funds = Lines(dir / "900001资金状况.txt");
    ASSERT_EQ(funds.size(), 3u);
    for (std::size_t i = 1; i < funds.size(); ++i) {
        std::size_t commas = 0, points = 0;
        for (char ch : funds[i]) {
            commas += ch == ',' ? 1 : 0;
            points += ch == '.' ? 1 : 0;
        }
        EXPECT_EQ(commas, 5u) << funds[i];
        EXPECT_EQ(points, 5u) << funds[i];
    }
}

} // namespace
