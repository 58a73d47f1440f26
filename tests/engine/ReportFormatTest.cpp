// The report files keep their number format whatever locale the process
// runs under: a point before the decimals, never a comma, so the
// comma-separated columns stay where they are.
#include "engine/CalcEngine.h"
#include "tests/support/Builders.h"
#include "tests/support/EngineTestMarket.h"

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

// Switches the process to a locale with a decimal comma for one test and
// back; none installed: Name() is empty.
class CCommaLocale {
public:
    CCommaLocale()
    {
        const char* saved = std::setlocale(LC_ALL, nullptr);
        m_saved = saved ? saved : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8",
                                 "nl_NL.UTF-8", "es_ES.UTF-8"}) {
            if (std::setlocale(LC_ALL, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
                m_name = name;
                return;
            }
        }
        std::setlocale(LC_ALL, m_saved.c_str());
    }
    CCommaLocale(const CCommaLocale&) = delete;
    CCommaLocale& operator=(const CCommaLocale&) = delete;
    ~CCommaLocale() { std::setlocale(LC_ALL, m_saved.c_str()); }
    const std::string& Name() const { return m_name; }

private:
    std::string m_saved;
    std::string m_name;
};

TEST(ReportFormat, DecimalPointUnderACommaLocale)
{
    const fs::path dir =
        fs::temp_directory_path() / ("veltrum_report_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);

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
        const CCommaLocale comma;
        if (comma.Name().empty()) {
            fs::remove_all(dir);
            GTEST_SKIP() << "no locale with a decimal comma is installed";
        }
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
    fs::remove_all(dir);
}

} // namespace
