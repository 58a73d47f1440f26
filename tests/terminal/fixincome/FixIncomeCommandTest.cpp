// `fixincome optimise` as a user runs it: a need file beside a home folder,
// the split printed, the products file of the home used, refused need files
// and needs with their exit codes and reasons.
#include "terminal/fixincome/FixIncomeCommand.h"

#include "fixincome/FixItemsFile.h"
#include "terminal/app/Commands.h"
#include "terminal/command/ExitCodes.h"
#include "terminal/fixincome/NeedFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using terminal::fixincome::ReadNeedText;
using terminal::fixincome::RunFixIncomeCommand;

namespace {

class FixIncomeCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_home = m_temp.Path();
    }

    std::string WriteNeed(const std::string& text)
    {
        const fs::path file = m_home / "need.json";
        std::ofstream(file) << text;
        return file.string();
    }
    int Run(std::vector<std::string> args)
    {
        m_out.str("");
        m_err.str("");
        return RunFixIncomeCommand(args, m_home, m_out, m_err);
    }

    testsupport::CTempFolder m_temp{"veltrum-fixincome"};
    fs::path m_home;
    std::ostringstream m_out;
    std::ostringstream m_err;
};

TEST_F(FixIncomeCommandTest, PrintsTheSplitOfTheDefaultLadder)
{
    const std::string need = WriteNeed(R"({"needs": [{"amount": 30, "days": 100}]})");
    ASSERT_EQ(Run({"optimise", "--need", need, "--today", "20240110"}), terminal::kExitOk) << m_err.str();
    const std::string out = m_out.str();
    EXPECT_NE(out.find("T+100天理财产品\t30.00\t3.00\t20240419\n"), std::string::npos) << out;
    EXPECT_NE(out.find("T+365天理财产品\t70.00\t5.00\t20250109\n"), std::string::npos) << out;
    EXPECT_NE(out.find("T+1天理财产品\t0.00\t1.00\t--\n"), std::string::npos) << out;
    EXPECT_NE(out.find("全部固收金额\t100.00万\n"), std::string::npos) << out;
    EXPECT_NE(out.find("年化收益\t44000元\n"), std::string::npos) << out;
    EXPECT_NE(out.find("预期提前赎回损失\t0元\n"), std::string::npos) << out;
}

TEST_F(FixIncomeCommandTest, UsesTheHomesProductsAndTheFilesTotal)
{
    std::vector<SFixYieldItem> products = fixincome::DefaultFixItems(20240110);
    products[4].fYield = 0.02f; // the 180-day product now pays best
    fs::create_directories(m_home / "Quantor" / "External");
    ASSERT_TRUE(fixincome::SaveFixItemsFile(m_home / "Quantor" / "External" / "FixCalc.dat", products));
    const std::string need = WriteNeed(R"({"total": 50, "needs": []})");
    ASSERT_EQ(Run({"optimise", "--need", need, "--today", "20240110"}), terminal::kExitOk) << m_err.str();
    EXPECT_NE(m_out.str().find("T+180天理财产品\t50.00\t3.50\t"), std::string::npos) << m_out.str();
    EXPECT_NE(m_out.str().find("全部固收金额\t50.00万\n"), std::string::npos) << m_out.str();
}

TEST_F(FixIncomeCommandTest, PlannedRedemptionsArePrinted)
{
    const std::string need = WriteNeed(
        R"({"maxRedeem": 30, "needs": [{"amount": 30, "days": 30, "probability": 10}]})");
    ASSERT_EQ(Run({"optimise", "--need", need, "--today", "20240110"}), terminal::kExitOk) << m_err.str();
    EXPECT_NE(m_out.str().find("需求1（30天内30.00万，概率10%）提前赎回\tT+365天理财产品\t30.00万\t损失13623元\n"),
              std::string::npos)
        << m_out.str();
}

struct SRefusedRun {
    const char* name;
    const char* needText; // null: no file written
    std::vector<std::string> args;
    const char* error;
};

TEST_F(FixIncomeCommandTest, RefusalsExitWithUsageAndSayWhy)
{
    const SRefusedRun cases[] = {
        {"no subcommand", nullptr, {}, "usage: fixincome optimise"},
        {"no need file named", nullptr, {"optimise"}, "optimise needs --need FILE"},
        {"missing need file", nullptr, {"optimise", "--need", "NEED"}, "cannot read the need file"},
        {"bad date", "{\"needs\": []}", {"optimise", "--need", "NEED", "--today", "2024-01-10"},
         "--today takes a date YYYYMMDD"},
        {"unknown option", "{\"needs\": []}", {"optimise", "--need", "NEED", "--fast"},
         "unknown option --fast"},
        {"stray word", "{\"needs\": []}", {"optimise", "--need", "NEED", "fast"},
         "unexpected argument fast"},
        {"no need value", nullptr, {"optimise", "--need"}, "missing value for --need"},
        {"not JSON", "{needs", {"optimise", "--need", "NEED"}, "not valid JSON"},
        {"more than there is", R"({"needs": [{"amount": 130, "days": 5}]})", {"optimise", "--need", "NEED"},
         "5天内累计需要130.00万，超过全部固收金额100.00万，无法满足！"},
        {"bad probability", R"({"needs": [{"amount": 10, "days": 5, "probability": 0}]})",
         {"optimise", "--need", "NEED"}, "第1项需求的概率必须大于0且不超过100%！"},
    };
    for (const SRefusedRun& c : cases) {
        std::vector<std::string> args = c.args;
        const std::string need = c.needText ? WriteNeed(c.needText) : (m_home / "none.json").string();
        for (std::string& a : args)
            if (a == "NEED")
                a = need;
        EXPECT_EQ(Run(args), terminal::kExitUsage) << c.name;
        EXPECT_NE(m_err.str().find(c.error), std::string::npos) << c.name << ": " << m_err.str();
        EXPECT_EQ(m_out.str(), "") << c.name;
    }
}

struct SNeedTextCase {
    const char* text;
    const char* message; // empty: accepted
};

TEST(NeedFileTest, FieldsAreCheckedByName)
{
    const SNeedTextCase cases[] = {
        {R"({"needs": []})", ""},
        {R"({"needs": [{"amount": 1, "days": 1}], "maxRedeem": 5, "total": 10})", ""},
        {R"([])", "the file must hold a JSON object"},
        {R"({})", "field \"needs\": a list of needs is expected"},
        {R"({"needs": [], "bound": 1})", "field \"bound\": unknown field"},
        {R"({"needs": [], "maxRedeem": "5"})", "field \"maxRedeem\": a number is expected"},
        {R"({"needs": [3]})", "field \"needs[0]\": an object is expected"},
        {R"({"needs": [{"amount": 1}]})", "field \"needs[0]\": \"amount\" and \"days\" are required"},
        {R"({"needs": [{"amount": 1, "days": 2.5}]})", "field \"needs[0].days\": a whole number of days is expected"},
        {R"({"needs": [{"amount": 1, "days": 0}]})", "field \"needs[0].days\": 1 to 100000 days"},
        {R"({"needs": [{"amount": 1, "days": 1, "chance": 5}]})", "field \"needs[0].chance\": unknown field"},
    };
    for (const SNeedTextCase& c : cases) {
        const auto result = ReadNeedText(c.text);
        EXPECT_EQ(result.ok, *c.message == '\0') << c.text;
        EXPECT_EQ(result.message, c.message) << c.text;
    }
    const auto read = ReadNeedText(R"({"needs": [{"amount": 30, "days": 100, "probability": 25}], "maxRedeem": 5})");
    ASSERT_TRUE(read.ok);
    EXPECT_FALSE(read.need.hasTotal);
    EXPECT_DOUBLE_EQ(read.need.request.maxRedeem, 5);
    ASSERT_EQ(read.need.request.needs.size(), 1u);
    EXPECT_DOUBLE_EQ(read.need.request.needs[0].probability, 0.25);
    EXPECT_EQ(read.need.request.needs[0].days, 100);
}

TEST(FixIncomeCommandTableTest, TheProgramKnowsTheCommand)
{
    const terminal::app::SCommand* command = terminal::app::FindCommand("fixincome");
    ASSERT_NE(command, nullptr);
    EXPECT_NE(terminal::app::HelpText(*command).find("--need FILE"), std::string::npos);
}

} // namespace
