// The command line in the user's language: which language an environment
// asks for, the Chinese catalogue's lines (every placeholder kept), and the
// program itself under a Chinese and an English locale.
#include "terminal/app/Catalogue.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

using namespace terminal::app;

namespace {

TEST(MessageLanguageTest, FollowsTheLocaleAsGettextDoes)
{
    struct SCase {
        std::map<std::string, std::string> env;
        ELanguage expected;
    };
    const SCase cases[] = {
        {{}, ELanguage::English},
        {{{"LANG", "zh_CN.UTF-8"}}, ELanguage::Chinese},
        {{{"LANG", "zh_CN.GB18030"}}, ELanguage::Chinese},
        {{{"LANG", "en_US.UTF-8"}}, ELanguage::English},
        {{{"LANG", "zh_TW.UTF-8"}}, ELanguage::English}, // the catalogue is Simplified Chinese
        {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}}, ELanguage::Chinese},
        {{{"LANG", "zh_CN.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}}, ELanguage::English},
        {{{"LANG", "zh_CN.UTF-8"}, {"LC_ALL", "C"}}, ELanguage::English},
        {{{"LC_ALL", "zh_CN.UTF-8"}, {"LANG", "C"}}, ELanguage::Chinese},
        // LANGUAGE comes first, but not in the C locale.
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "zh_CN:en"}}, ELanguage::Chinese},
        {{{"LANG", "zh_CN.UTF-8"}, {"LANGUAGE", "en"}}, ELanguage::English},
        {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "zh_CN"}}, ELanguage::English},
    };
    for (const SCase& c : cases) {
        std::string trace;
        for (const auto& [k, v] : c.env)
            trace += k + "=" + v + " ";
        SCOPED_TRACE(trace);
        const auto get = [&c](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(MessageLanguage(get), c.expected);
    }
}

// Every translation fills in exactly the placeholders its source has.
TEST(CatalogueTest, EveryTranslationKeepsItsPlaceholders)
{
    QFile file(QStringLiteral(":/i18n/veltrum_zh_CN.ts"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(file.readAll());
    static const QRegularExpression placeholder(QStringLiteral("%\\d"));
    auto placeholders = [](const QString& text) {
        std::multiset<QString> out;
        for (auto it = placeholder.globalMatch(text); it.hasNext();)
            out.insert(it.next().captured());
        return out;
    };
    QString source;
    int messages = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QStringLiteral("source"))
            source = xml.readElementText();
        if (xml.isStartElement() && xml.name() == QStringLiteral("translation")) {
            const QString translation = xml.readElementText();
            EXPECT_FALSE(translation.isEmpty()) << source.toStdString();
            EXPECT_EQ(placeholders(source), placeholders(translation)) << source.toStdString();
            ++messages;
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GT(messages, 0);
    EXPECT_GT(CCatalogue::Chinese().Size(), 0u);
}

TEST(CatalogueTest, TranslatesLinesAndLeavesOthersAsTheyAre)
{
    const CCatalogue& zh = CCatalogue::Chinese();
    struct SCase {
        const char* english;
        const char* chinese;
    };
    const SCase cases[] = {
        {"days simulated:        2470 (2016-01-04 .. 2025-12-30)\n",
         "模拟天数：      2470（2016-01-04 至 2025-12-30）\n"},
        {"max drawdown:          16.41 % (2023-11-20 .. 2024-05-13)", "最大回撤：      16.41 %（2023-11-20 至 2024-05-13）"},
        {"max drawdown:          0.00 %", "最大回撤：      0.00 %"},
        {"fees paid:             55510.99 yuan", "手续费：        55510.99 元"},
        {"turnover:              1.61 a year, fees 5.55 % of the capital (estimated)",
         "换手率：        每年 1.61，手续费占资金 5.55 %（估算）"},
        {"unknown command nosuch", "没有命令 nosuch"},
        {"commands:\n  window [CODE]            open the terminal's window (the default without --headless)\n",
         "命令：\n  window [CODE]            打开终端窗口（不加 --headless 时的默认命令）\n"},
        // Not in the catalogue: as it is, and so is a percent sign in a value.
        {"a line of its own", "a line of its own"},
        {"unknown command 100%1", "没有命令 100%1"},
        {"", ""},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(zh.Translate(c.english), c.chinese) << c.english;
}

struct SRun {
    int exitCode = -1;
    std::string output; // stdout and stderr
};

// The program with the locale variables given and no others.
SRun RunWithLocale(const std::string& locale, const std::string& args)
{
    const std::string command = "env -u LC_ALL -u LC_MESSAGES -u LANGUAGE -u LANG " + locale + " '" +
                                VELTRUM_TERMINAL_PATH + "' " + args + " 2>&1";
    SRun run;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(CatalogueProgramTest, HelpAndErrorsFollowTheLocale)
{
    struct SCase {
        const char* locale;
        const char* args;
        int exitCode; // -1: not this test's concern
        const char* starts;
    };
    const SCase cases[] = {
        {"LANG=zh_CN.UTF-8", "--help", 0, "用法：veltrum-terminal [--home DIR]"},
        {"LANG=C", "--help", 0, "usage: veltrum-terminal [--home DIR]"},
        {"", "--help", 0, "usage: veltrum-terminal [--home DIR]"},
        {"LANG=en_US.UTF-8 LC_MESSAGES=zh_CN.UTF-8", "nosuch", 2, "veltrum-terminal: 没有命令 nosuch\n用法："},
        {"LANG=en_US.UTF-8", "nosuch", 2, "veltrum-terminal: unknown command nosuch\nusage:"},
        {"LANG=zh_CN.UTF-8", "--home /nonexistent-veltrum --headless info", -1,
         "veltrum-terminal: 家目录 /nonexistent-veltrum/ 不存在（先在那里生成一份行情：veltrum-terminal --home "
         "/nonexistent-veltrum/ generate）"},
        {"LANG=C", "--home /nonexistent-veltrum --headless info", -1,
         "veltrum-terminal: the home folder /nonexistent-veltrum/ does not exist"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.args);
        const SRun run = RunWithLocale(c.locale, c.args);
        if (c.exitCode >= 0) {
            EXPECT_EQ(run.exitCode, c.exitCode);
        }
        EXPECT_EQ(run.output.rfind(c.starts, 0), 0u) << run.output.substr(0, 200);
    }
}

// info tells about the market as well, in the user's language.
TEST(CatalogueProgramTest, InfoNamesTheMarketInEitherLanguage)
{
    const std::string home = ::testing::TempDir() + "veltrum-catalogue-" + std::to_string(::getpid());
    const std::string homeArg = "--home '" + home + "' --plugin '" + VELTRUM_MODULE_PATH + "' --headless ";
    ASSERT_EQ(RunWithLocale("LANG=C", homeArg + "generate --stocks 8 --from 20220103 --to 20231229 --actions")
                  .exitCode,
              0);
    struct SCase {
        const char* locale;
        const char* market;
        const char* days;
        const char* actions;
    };
    const SCase cases[] = {
        {"LANG=C", "market: ", "trading days (SHHQ000001): ", "corporate actions: "},
        {"LANG=zh_CN.UTF-8", "行情：", "交易日（上证指数 SHHQ000001）：", "除权除息："},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.locale);
        const SRun run = RunWithLocale(c.locale, homeArg + "info");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(c.market), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.days), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.actions), std::string::npos) << run.output;
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}

} // namespace
