// GBK <-> UTF-8 conversion, the GBK-aware separator search and numbers with
// a decimal point under any locale.
#include "common/Text.h"
#include "tests/support/ProcessLocale.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

struct SRoundTrip {
    const char* utf8;
    const char* gbk;
};

TEST(Text, ConvertsBothWays)
{
    const SRoundTrip cases[] = {
        {"", ""},
        {"900001", "900001"},
        {"新Veltrum系统", "\xD0\xC2" "Veltrum" "\xCF\xB5\xCD\xB3"},
        {"自定义指数", "\xD7\xD4\xB6\xA8\xD2\xE5\xD6\xB8\xCA\xFD"},
        // 0x5C as trail byte: "\x95\x5C" is the GBK form of U+661E.
        {"\xE6\x98\x9E", "\x95\x5C"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(common::Utf8ToGbk(c.utf8), c.gbk) << c.utf8;
        EXPECT_EQ(common::GbkToUtf8(c.gbk), c.utf8) << c.utf8;
    }
}

TEST(Text, ReplacesBadInputWithQuestionMark)
{
    // A stray lead byte at the end, an invalid UTF-8 byte, a character GBK
    // does not have (an emoji).
    EXPECT_EQ(common::GbkToUtf8("ab\xD0"), "ab?");
    EXPECT_EQ(common::Utf8ToGbk("a\xFF" "b"), "a?b");
    EXPECT_EQ(common::Utf8ToGbk("a\xF0\x9F\x98\x80" "b"), "a?b");
}

TEST(Text, LargeTextConvertsWhole)
{
    std::string utf8;
    for (int i = 0; i < 3000; ++i)
        utf8 += "系统";
    const std::string gbk = common::Utf8ToGbk(utf8);
    EXPECT_EQ(gbk.size(), 3000u * 4u);
    EXPECT_EQ(common::GbkToUtf8(gbk), utf8);
}

TEST(Text, FindsSeparators)
{
    struct SCase {
        std::string text;
        std::size_t last;
    };
    const std::size_t npos = std::string_view::npos;
    const SCase cases[] = {
        {"", npos},
        {"a.csv", npos},
        {"D:\\rep\\sub\\a.csv", 10},
        {"D:/rep/sub/a.csv", 10},
        {"D:\\rep/sub", 6},
        {"\\", 0},
        // the trail byte 0x5C of a double-byte character is no separator
        {"D:\\x\x95\x5C", 2},
        {"D:\\x\x95\x5C\\", 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(common::FindLastSeparator(c.text), c.last) << c.text;
    EXPECT_EQ(common::FindFirstSeparator("\x95\x5C/a/b"), 2u);
    EXPECT_EQ(common::FindFirstSeparator("a/b/c", 2), 3u);
}

TEST(Text, PathTextBecomesFilesystemPath)
{
    EXPECT_EQ(common::GbkPathToFs("/tmp\\a/b\\c.dat").string(), "/tmp/a/b/c.dat");
    EXPECT_EQ(common::GbkPathToFs("/x\\\x95\x5C\\y").string(), "/x/\xE6\x98\x9E/y");
}

// printf's "%.*f" in the "C" locale, digit for digit, also under a decimal
// comma: halves round to even on the exact binary value, large values whole.
TEST(Text, FixedTextIsTheCLocalesPrintf)
{
    struct SCase {
        double value;
        int decimals;
        const char* text;
    };
    const SCase cases[] = {
        {1177.484, 2, "1177.48"}, {0.125, 2, "0.12"},  {0.375, 2, "0.38"},
        {2.5, 0, "2"},            {-0.004, 2, "-0.00"}, {-1234567.891, 2, "-1234567.89"},
        {0.1234567, 5, "0.12346"}, {1e20, 2, "100000000000000000000.00"},
    };
    for (const SCase& c : cases) {
        char printed[64];
        std::snprintf(printed, sizeof printed, "%.*f", c.decimals, c.value);
        EXPECT_EQ(common::FixedText(c.value, c.decimals), c.text);
        EXPECT_EQ(common::FixedText(c.value, c.decimals), printed);
    }
    const testsupport::CProcessLocale comma(testsupport::kDecimalCommaLocale);
    if (!comma.Ready())
        return;
    for (const SCase& c : cases)
        EXPECT_EQ(common::FixedText(c.value, c.decimals), c.text);
}

} // namespace
