// The commands' option parsing: what CLI11 takes from the declarations, the
// errors in the program's wording, and the help in its two columns.
#include "terminal/cli/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace terminal::cli {
namespace {

// A command with a flag, two values and one word.
struct SWords {
    bool wait = false;
    std::string json, pct, word;
    std::vector<std::string> rest;
};

void Declare(CCommandLine& line, SWords& w)
{
    line.Flag("--wait", w.wait, "wait first,\nthen run")
        .Value("--json", "FILE", w.json, "write the figures")
        .Value("--risk-free", "PCT", w.pct)
        .Positional("CODE", w.word);
}

TEST(CommandLineTest, ParsesWordsAndRefusesTheOthersInTheProgramsWording)
{
    struct SCase {
        std::vector<std::string> args;
        EParse parsed;
        std::string error; // EParse::Usage: the whole reason
        bool wait;
        std::string json, pct, word;
    };
    const SCase cases[] = {
        {{}, EParse::Run, "", false, "", "", ""},
        {{"--wait", "--json", "a.json", "600000"}, EParse::Run, "", true, "a.json", "", "600000"},
        {{"--json=a b.json"}, EParse::Run, "", false, "a b.json", "", ""},
        // The last of a repeated value holds.
        {{"--json", "a", "--json", "b"}, EParse::Run, "", false, "b", "", ""},
        // A negative number is a value, not an option.
        {{"--risk-free", "-1"}, EParse::Run, "", false, "", "-1", ""},
        // An empty value is the command's to judge.
        {{"--json="}, EParse::Usage, "missing value for --json", false, "", "", ""},
        {{"--json"}, EParse::Usage, "missing value for --json", false, "", "", ""},
        {{"--fast"}, EParse::Usage, "unknown option --fast", false, "", "", ""},
        {{"-x"}, EParse::Usage, "unknown option -x", false, "", "", ""},
        {{"600000", "600001"}, EParse::Usage, "unexpected argument 600001", false, "", "", "600000"},
        {{"--json", "a", "-h"}, EParse::Help, "", false, "a", "", ""},
        {{"--help"}, EParse::Help, "", false, "", "", ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        SWords w;
        CCommandLine line("usage: test");
        Declare(line, w);
        std::string error;
        EXPECT_EQ(line.Parse(c.args, error), c.parsed);
        EXPECT_EQ(error, c.error);
        if (c.parsed != EParse::Run)
            continue;
        EXPECT_EQ(w.wait, c.wait);
        EXPECT_EQ(w.json, c.json);
        EXPECT_EQ(w.pct, c.pct);
        EXPECT_EQ(w.word, c.word);
        EXPECT_EQ(line.Given("--json"), !c.json.empty());
    }
}

// The global options stop at the command word: what follows is the
// command's, options and all; an unknown option before it is an error.
TEST(CommandLineTest, StopsAtTheFirstWord)
{
    struct SCase {
        std::vector<std::string> args;
        EParse parsed;
        std::string error;
        std::vector<std::string> rest;
    };
    const SCase cases[] = {
        {{"--wait", "backtest", "--json", "x", "--fast"}, EParse::Run, "", {"backtest", "--json", "x", "--fast"}},
        {{"--json", "x"}, EParse::Run, "", {}},
        {{"--plugins", "x", "info"}, EParse::Usage, "unknown option --plugins", {}},
        {{"info", "--help"}, EParse::Run, "", {"info", "--help"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        bool wait = false;
        std::string json;
        std::vector<std::string> rest;
        CCommandLine line("usage: test");
        line.Flag("--wait", wait).Value("--json", "FILE", json).StopAtFirstWord(rest);
        std::string error;
        EXPECT_EQ(line.Parse(c.args, error), c.parsed);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(rest, c.rest);
    }
}

// The synopsis, the about text indented, and the described options in two
// columns, continuation lines under the second; undescribed ones unlisted.
TEST(CommandLineTest, HelpIsWrittenFromTheDeclarations)
{
    SWords w;
    CCommandLine line("usage: test [--wait] [--json FILE] CODE", "Tests.\nTwice.");
    Declare(line, w);
    EXPECT_EQ(line.Help(), "usage: test [--wait] [--json FILE] CODE\n"
                           "  Tests.\n"
                           "  Twice.\n"
                           "  --wait       wait first,\n"
                           "               then run\n"
                           "  --json FILE  write the figures\n");

    // A set column: a longer "--name VALUE" keeps two spaces before its text.
    bool wait = false;
    std::string history;
    CCommandLine set("usage: test");
    set.HelpColumn(12)
        .Flag("--wait", wait, "wait first,\nthen run")
        .Value("--history", "benchmark", history, "draw the benchmark");
    EXPECT_EQ(set.Help(), "usage: test\n"
                          "  --wait    wait first,\n"
                          "            then run\n"
                          "  --history benchmark  draw the benchmark\n");
}

} // namespace
} // namespace terminal::cli
