// Pinyin initials for the keyboard wizard: a hundred and more characters
// common in goods names, both readings of the polyphones, letters and
// digits as themselves, and the wizard finding goods by initials with their
// market shown.
#include "terminal/window/DlgGoodsWizard.h"
#include "terminal/window/GoodsMatcher.h"
#include "terminal/window/PinyinInitials.h"

#include <QListWidget>

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using namespace terminal;

namespace {

// Character, then the initial of its usual reading.
const char* const kCommon = "中Z国G银Y行H平P安A华H电D信X科K技J通T达D股G份F有Y限X公G司S集J团T发F展Z实S业Y工G商S农N建J设S交J金J融R证Z券Q保B险X能N源Y化H学X医Y药Y生S物W新X材C料L汽Q车C机J械X船C航H空K天T海H上S东D西X南N北B京J深S广G州Z江J苏S浙Z山S河H湖H四S川C云Y贵G茅M台T酒J食S品P饮Y乳R招Z浦P兴X民M光G大D方F正Z泰T康K恒H瑞R美M格G力L尔E长C城C钢G铁T煤M油Y气Q水S务W环H境J房F地D产C港G口K路L桥Q高G速S网W络L软R件J数S据J创C投T资Z控K基J础C万W宝B";

// Walks the table in steps of four bytes: bytes 0 to 2 are a character, byte 3 its initial, byte 4
// starts the next pair. Editing the table must keep this layout.
TEST(PinyinTest, CommonCharactersHaveTheInitialsOfTheirReadings)
{
    CPinyinInitials pinyin;
    const std::string common = kCommon;
    int checked = 0;
    // Each character is three UTF-8 bytes, its initial one.
    for (std::size_t i = 0; i + 3 < common.size(); i += 4) {
        const std::string character = common.substr(i, 3);
        const char initial = common[i + 3];
        const std::vector<std::string> got = pinyin.Of(character);
        ASSERT_EQ(got.size(), 1u) << character;
        // Searches instead of comparing, because a character with several readings gives several
        // letters and only the usual one is listed.
        EXPECT_NE(got[0].find(initial), std::string::npos) << character << " " << got[0];
        ++checked;
    }
    // Guards against a table that was cut short, with which the loop would pass after few checks
    // or none.
    EXPECT_GE(checked, 100);
}

TEST(PinyinTest, PolyphonesLettersAndMarks)
{
    CPinyinInitials pinyin;
    struct SCase {
        const char* name;
        std::vector<std::string> initials;
    };
    // One string is expected per character, holding the initials of all its readings. Marks and
    // spaces give an empty string but keep their place, so "*ST 中01" yields seven entries.
    const SCase cases[] = {
        {"平安银行", {"P", "A", "Y", "XH"}},
        {"长江电力", {"ZC", "J", "D", "L"}},
        {"万科A", {"W", "K", "A"}},
        {"*ST 中01", {"", "S", "T", "", "Z", "0", "1"}},
    };
    for (const SCase& c : cases) {
        std::vector<std::string> got = pinyin.Of(c.name);
        ASSERT_EQ(got.size(), c.initials.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Sorted copies, so the order of the readings does not matter: "HX" equals "XH".
            std::string a = got[i], b = c.initials[i];
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            EXPECT_EQ(a, b) << c.name << " #" << i;
        }
    }
    // The last character matches by either reading, H or X, but uses up only one typed letter.
    // "PAYHX" has five letters for four characters and fails, and empty input matches nothing.
    EXPECT_TRUE(InitialsStartWith(pinyin.Of("平安银行"), "PAYH"));
    EXPECT_TRUE(InitialsStartWith(pinyin.Of("平安银行"), "PAYX"));
    EXPECT_FALSE(InitialsStartWith(pinyin.Of("平安银行"), "PAYHX"));
    EXPECT_FALSE(InitialsStartWith(pinyin.Of("平安银行"), ""));
}

// Two entries share the short code 000001, which the tests need to check order and market.
// AddInitials has to run before matching, since the entries are written without initials.
std::vector<SWizardEntry> Catalogue()
{
    std::vector<SWizardEntry> catalogue = {
        {"SHHQ000001", "000001", "上证指数"}, {"SZHQ000001", "000001", "平安银行"},
        {"SHHQ600015", "600015", "华夏银行"}, {"SZHQ000002", "000002", "万科A"},
        {"SHHQ600036", "600036", "招商银行"}, {"AIDX900001", "900001", "自定义指数"},
    };
    AddInitials(catalogue);
    return catalogue;
}

TEST(PinyinTest, TheWizardFindsGoodsByInitials)
{
    const std::vector<SWizardEntry> catalogue = Catalogue();
    // Returns the full codes in the order MatchGoods ranks them, ten at most.
    auto codes = [&catalogue](const std::string& typed) {
        std::vector<std::string> out;
        for (const SWizardEntry& e : MatchGoods(catalogue, typed, 10))
            out.push_back(e.fullCode);
        return out;
    };
    EXPECT_EQ(codes("hx"), std::vector<std::string>{"SHHQ600015"});
    EXPECT_EQ(codes("HXYH"), std::vector<std::string>{"SHHQ600015"});
    EXPECT_EQ(codes("payh"), std::vector<std::string>{"SZHQ000001"});
    // Initials match only from the start of the name: 上证指数 is SZZS and contains ZS, but only 招商银行
    // begins with it. Typed case does not matter, as "hx" and "HXYH" show.
    EXPECT_EQ(codes("zs"), std::vector<std::string>{"SHHQ600036"});
    EXPECT_EQ(codes("szzs"), std::vector<std::string>{"SHHQ000001"});
    EXPECT_EQ(codes("wka"), std::vector<std::string>{"SZHQ000002"});
    // Codes still come first.
    EXPECT_EQ(codes("000001").front(), "SHHQ000001");
}

TEST(PinyinTest, WizardEntriesShowTheirMarket)
{
    const std::vector<SWizardEntry> catalogue = Catalogue();
    CDlgGoodsWizard wizard(catalogue, nullptr);
    wizard.SetText(QStringLiteral("000001"));
    auto* list = wizard.findChild<QListWidget*>();
    ASSERT_TRUE(list);
    // Asserted before the items are read, since item() returns null beyond the end.
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("000001  上证指数 SH"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("000001  平安银行 SZ"));
    wizard.SetText(QStringLiteral("900001"));
    // The module's index carries no market suffix, unlike the SH and SZ entries above.
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("900001  自定义指数"));
}

} // namespace
