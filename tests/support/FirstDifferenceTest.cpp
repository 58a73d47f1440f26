// What a failed golden comparison says: the first differing line and field
// of a text (named by the header line), the first differing record and
// field of an index file, and lengths that differ.
#include "tests/support/FirstDifference.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testsupport {
namespace {

TEST(FirstDifferenceTest, NamesTheFirstDifferingLineAndField)
{
    const std::string header = "日期,权益,总资金\n";
    struct SCase {
        std::string expected, actual, says;
    };
    const SCase cases[] = {
        {header + "20150105,1.00,2.00\n", header + "20150105,1.00,2.00\n", ""},
        {header + "20150105,1.00,2.00\n", header + "20150105,1.01,2.00\n",
         "line 2, field 2 (权益): expected \"1.00\", got \"1.01\""},
        // The first difference only, though later lines differ too.
        {header + "1,a,b\n2,c,d\n", header + "1,a,x\n2,y,d\n", "line 2, field 3 (总资金): expected \"b\", got \"x\""},
        {header + "1,a\n", header + "1,a,b\n", "line 2, field 3 (总资金): expected \"(none)\", got \"b\""},
        {header + "1,a,b\n2,c,d\n", header + "1,a,b\n", "line 3, field 1 (日期): expected \"2\", got \"\""},
        {header + "1,a,b", header + "1,a,b\n2,c,d", "line 3: not expected (got \"2,c,d\")"},
        {header + "1,a,b\n2,c,d", header + "1,a,b", "line 3: missing (expected \"2,c,d\")"},
        {"a,b\n", "a,c\n", "line 1, field 2: expected \"b\", got \"c\""},
        {header + "1,a,b\r\n", header + "1,a,b\n", "line 2, field 3 (总资金): expected \"b\\r\", got \"b\""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.actual);
        EXPECT_EQ(FirstLineDifference(c.expected, c.actual), c.says);
    }
    EXPECT_EQ(FirstLineDifference("a\tb\n", "a\tc\n", '\t'), "line 1, field 2: expected \"b\", got \"c\"");
}

std::string Bytes(const std::vector<SYieldItem>& items)
{
    return std::string(reinterpret_cast<const char*>(items.data()), items.size() * sizeof(SYieldItem));
}

TEST(FirstDifferenceTest, NamesTheFirstDifferingRecordAndField)
{
    const SYieldItem a{20150105, 0, 7000000.0, 3000000.0, 1000.f, 1000.f, 1000.f, 1000.f};
    SYieldItem equity = a;
    equity.dEquity = 7000000.5;
    SYieldItem close = a;
    close.fClose = 1000.25f;
    SYieldItem date = a;
    date.nDate = 20150106;
    struct SCase {
        std::vector<SYieldItem> expected, actual;
        std::string says;
    };
    const SCase cases[] = {
        {{a, a}, {a, a}, ""},
        {{a, a}, {a, equity}, "record 1 (20150105), field dEquity: expected 7000000, got 7000000.5"},
        {{a, a}, {a, close}, "record 1 (20150105), field fClose: expected 1000, got 1000.25"},
        {{a}, {date}, "record 0 (20150105), field nDate: expected 20150105, got 20150106"},
        {{a, a}, {a}, "expected 2 records, got 1; the first 1 are equal"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.says);
        EXPECT_EQ(FirstIndexDifference(Bytes(c.expected), Bytes(c.actual)), c.says);
    }
    EXPECT_EQ(FirstIndexDifference(Bytes({a}), Bytes({a}) + "x"),
              "actual is 41 bytes, no whole number of 40-byte records");
}

} // namespace
} // namespace testsupport
