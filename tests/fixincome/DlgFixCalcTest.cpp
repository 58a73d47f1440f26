// The liquidity page driven as a user would: the worked example of the
// default ladder, the checks of the financing terms in their order, the
// verdicts, typed products taken over, the saved file, the row layout over
// the product table, the red products of the result table and a picture.
#include "fixincome/DlgFixCalc.h"

#include "fixincome/FixItemsFile.h"
#include "fixincome/Redemption.h"
#include "tests/support/PageHost.h"
#include "tests/support/ProcessLocale.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QImage>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

// A host in a fresh folder it removes, prepared before the page is made.
struct SRig {
    explicit SRig(const std::function<void(const std::filesystem::path&)>& prepare = {})
        : dir(host.Host().HomeDir())
    {
        if (prepare)
            prepare(dir);
        EXPECT_TRUE(owner.Create());
        EXPECT_TRUE(page.CreateFromTemplate(owner.GetSafeHwnd(), host.Instance()));
        platform::CRect size(0, 0, 651, 434);
        page.MapDialogRect(&size);
        page.MoveWindow(size);
        page.ShowWindow(platform::SW_SHOW);
        pagehost::Render(page); // the first paint fixes the tables and lays out the rows
    }
    ~SRig()
    {
        page.DestroyWindow();
        owner.DestroyWindow();
        pagehost::FlushDeletes();
    }
    QWidget* W(int id) { return pagehost::Control(page, id); }
    std::string Text(int id) { return page.GetDlgItemText(id); }
    std::filesystem::path File() const { return dir / "Quantor" / "External" / "FixCalc.dat"; }
    void Enter(const char* need, const char* rate, const char* days, const char* usage)
    {
        pagehost::TypeInto(W(2001), need);
        pagehost::TypeInto(W(2003), rate);
        pagehost::TypeInto(W(2005), days);
        pagehost::TypeInto(W(2006), usage);
    }
    void Compare() { pagehost::Click(W(2123)); }

    pagehost::CPageHost host;
    std::filesystem::path dir; // the host directory
    pagehost::COwner owner;
    CDlgFixCalc page{host.Services()};
};

class DlgFixCalcTest : public ::testing::Test {
protected:
    void SetUp() override { pagehost::App(); }
};

TEST_F(DlgFixCalcTest, DefaultLadderWorkedExample)
{
    SRig rig;
    EXPECT_EQ(rig.Text(2143), "30.00");
    EXPECT_EQ(rig.Text(2131), "1.00");
    EXPECT_EQ(rig.Text(2139), "0.50");
    EXPECT_EQ(rig.Text(2001), "0") << "numbers start at 0";
    EXPECT_EQ(rig.Text(5122), "输入完毕后点击左侧按钮比较资金成本");

    rig.Enter("25", "5", "30", "100");
    rig.Compare();
    EXPECT_TRUE(rig.host.Boxes().empty());
    EXPECT_EQ(rig.Text(2124), "1027元");
    EXPECT_EQ(rig.Text(5122), "融资总费用1027元，提前赎回总损失7元，建议赎回");
    EXPECT_EQ(rig.Text(2007), "100");

    const std::vector<SFixYieldItem>& items = rig.page.GetItems();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].nDays, 1) << "the list comes back ordered by term";
    EXPECT_EQ(items[0].bRedeem, 1);
    EXPECT_DOUBLE_EQ(items[0].dRedeem, 25.0);
    for (int k = 1; k < 5; ++k) {
        EXPECT_EQ(items[k].bRedeem, 0) << k;
        EXPECT_EQ(items[k].dRedeem, 0) << k;
    }

    // Saved before the comparison: the entered products, results cleared on
    // reading.
    std::vector<SFixYieldItem> saved;
    ASSERT_EQ(fixincome::LoadFixItemsFile(rig.File(), saved, fixincome::TodayYmd()),
              fixincome::EFixFileRead::Whole);
    ASSERT_EQ(saved.size(), 5u);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(saved[k].nDays, items[k].nDays);
        EXPECT_EQ(saved[k].dFund, items[k].dFund);
        EXPECT_EQ(saved[k].nEndDate, items[k].nEndDate);
    }
}

// Under a decimal-comma locale the products' edits show a point and the
// comparison reads them back.
TEST_F(DlgFixCalcTest, TheWorkedExampleUnderACommaLocale)
{
    const testsupport::CProcessLocale comma(testsupport::kDecimalCommaLocale);
    if (!comma.Ready())
        return;
    SRig rig;
    EXPECT_EQ(rig.Text(2143), "30.00");
    EXPECT_EQ(rig.Text(2139), "0.50");
    rig.Enter("25", "5", "30", "100");
    rig.Compare();
    EXPECT_TRUE(rig.host.Boxes().empty());
    EXPECT_EQ(rig.Text(2124), "1027元");
}

TEST_F(DlgFixCalcTest, RedeemedProductsAreRedInTheResultTable)
{
    SRig rig;
    rig.Enter("25", "5", "30", "100");
    rig.Compare();
    const QImage image = pagehost::Render(rig.page);
    // Result table cells: rows of height / 6, columns of width / 6.
    platform::CRect t = rig.page.GetDlgItemRect(2127);
    const int rh = t.Height() / 6;
    const int cw = t.Width() / 6;
    auto hasRed = [&](int row, int col) {
        for (int y = t.top + row * rh + 1; y < t.top + (row + 1) * rh - 1; ++y) {
            for (int x = t.left + col * cw + 1; x < t.left + (col + 1) * cw - 1; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(hasRed(1, 2)) << "the next-day product's suggested amount";
    EXPECT_FALSE(hasRed(1, 0)) << "names stay black";
    EXPECT_FALSE(hasRed(2, 2)) << "the 30-day product is kept";
    pagehost::SaveScreenshot(rig.page, "liquidity_page_compared");
}

struct STermsCase {
    const char* need;
    const char* rate;
    const char* days;
    const char* usage;
    const char* message;
};

TEST_F(DlgFixCalcTest, TermsAreCheckedInOrderAndNothingIsSaved)
{
    const STermsCase cases[] = {
        {"0", "0", "0", "0", "请输入需求资金！"},
        {"25", "0", "0", "0", "请输入融资利率！"},
        {"25", "5", "1", "0", "请输入融资使用率！"},
        {"25", "5", "30", "0.00001", "请输入融资使用率！"},
        {"0.0000001", "5", "30", "100", "请输入需求资金！"},
    };
    for (const STermsCase& c : cases) {
        SCOPED_TRACE(c.message);
        SRig rig;
        rig.Enter(c.need, c.rate, c.days, c.usage);
        rig.Compare();
        ASSERT_FALSE(rig.host.Boxes().empty());
        EXPECT_EQ(rig.host.Boxes().back(), c.message);
        EXPECT_FALSE(std::filesystem::exists(rig.File()));
        EXPECT_EQ(rig.Text(2124), "");
    }
}

TEST_F(DlgFixCalcTest, EmptyDaysGiveTheRangePromptThenTheirMessage)
{
    SRig rig;
    rig.Enter("25", "5", "", "100");
    rig.Compare();
    ASSERT_EQ(rig.host.Boxes().size(), 2u);
    EXPECT_EQ(rig.host.Boxes()[0], "请输入一个介于 1 和 10000 之间的数字。");
    EXPECT_EQ(rig.host.Boxes()[1], "请输入融资天数！");
}

// A value the range prompt refuses is not compared with, and the verdict of
// the comparison before it does not stay on screen as if it were this one's.
TEST_F(DlgFixCalcTest, ARefusedValueIsNotUsedAndClearsTheLastVerdict)
{
    struct SRefusedCase {
        const char *need, *rate, *days, *usage;
        const char* prompt;
    };
    const SRefusedCase cases[] = {
        {"25", "200", "30", "100", "请输入一个介于 0 和 100 之间的数字。"},
        {"25", "5", "30", "150", "请输入一个介于 0 和 100 之间的数字。"},
        {"25", "5", "20000", "100", "请输入一个介于 1 和 10000 之间的数字。"},
        {"2e12", "5", "30", "100", "请输入一个介于 0 和 1000000000000 之间的数字。"},
    };
    for (const SRefusedCase& c : cases) {
        SCOPED_TRACE(std::string(c.need) + " " + c.rate + " " + c.days + " " + c.usage);
        SRig rig;
        const std::string hint = rig.Text(5122);
        rig.Enter("25", "5", "30", "100");
        rig.Compare();
        ASSERT_EQ(rig.Text(2124), "1027元");
        rig.Enter(c.need, c.rate, c.days, c.usage);
        rig.Compare();
        ASSERT_EQ(rig.host.Boxes().size(), 1u);
        EXPECT_EQ(rig.host.Boxes()[0], c.prompt);
        EXPECT_EQ(rig.Text(2124), "");
        EXPECT_EQ(rig.Text(5122), hint);
        for (const SFixYieldItem& item : rig.page.GetItems()) {
            EXPECT_EQ(item.bRedeem, 0);
            EXPECT_EQ(item.dRedeem, 0.0);
        }
    }
}

TEST_F(DlgFixCalcTest, FinancingIsAdvisedWhenRedemptionLosesMore)
{
    SRig rig;
    rig.Enter("100", "0.1", "10", "50");
    rig.Compare();
    const std::string verdict = rig.Text(5122);
    EXPECT_NE(verdict.find("建议融资"), std::string::npos) << verdict;
    for (const SFixYieldItem& item : rig.page.GetItems())
        EXPECT_EQ(item.bRedeem, 1) << "the need takes every product";
}

TEST_F(DlgFixCalcTest, EqualCostAndLossAdviseRedemption)
{
    // Only the next-day product holds money; at a yield of 50 % its loss on
    // the whole need equals one day of financing at 50 %, to the bit.
    struct SVerdictCase {
        const char* yield;
        const char* verdict;
    };
    const SVerdictCase cases[] = {
        {"49.99", "融资总费用27元，提前赎回总损失27元，建议赎回"},
        {"50", "融资总费用27元，提前赎回总损失27元，建议赎回"},
        {"50.01", "融资总费用27元，提前赎回总损失27元，建议融资"},
    };
    for (const SVerdictCase& c : cases) {
        SCOPED_TRACE(c.yield);
        SRig rig;
        pagehost::TypeInto(rig.W(2143), "2");
        pagehost::TypeInto(rig.W(2131), c.yield);
        for (int amount : {2144, 2128, 2129, 2130})
            pagehost::TypeInto(rig.W(amount), "0");
        rig.Enter("2", "50", "1", "100");
        rig.Compare();
        EXPECT_TRUE(rig.host.Boxes().empty());
        EXPECT_EQ(rig.Text(5122), c.verdict);
        EXPECT_EQ(rig.page.GetItems()[0].bRedeem, 1);
    }
}

TEST_F(DlgFixCalcTest, TypedProductsAreTakenOverAndSaved)
{
    SRig rig;
    pagehost::TypeInto(rig.W(2143), "10"); // next-day product
    rig.Enter("25", "5", "30", "100");
    rig.Compare();
    const std::vector<SFixYieldItem>& items = rig.page.GetItems();
    EXPECT_DOUBLE_EQ(items[0].dFund, 10.0);
    EXPECT_DOUBLE_EQ(items[0].dRedeem, 10.0);
    EXPECT_EQ(items[1].bRedeem, 1) << "the 30-day product covers the rest";
    EXPECT_DOUBLE_EQ(items[1].dRedeem, 15.0);
    EXPECT_EQ(rig.Text(2007), "80");

    std::vector<SFixYieldItem> saved;
    ASSERT_EQ(fixincome::LoadFixItemsFile(rig.File(), saved, fixincome::TodayYmd()),
              fixincome::EFixFileRead::Whole);
    EXPECT_DOUBLE_EQ(saved[0].dFund, 10.0);
}

// A maturity date changed on the page is the one the comparison works with
// and the one the file keeps.
TEST_F(DlgFixCalcTest, ChangedMaturityDatesReachTheComparisonAndTheFile)
{
    SRig rig;
    const int32_t today = fixincome::TodayYmd();
    const int32_t end = fixincome::AddDays(today, 10); // the 100-day product, early
    auto* picker = qobject_cast<QDateTimeEdit*>(rig.W(2136));
    ASSERT_NE(picker, nullptr);
    picker->setDate(QDate(end / 10000, end % 10000 / 100, end % 100));
    rig.Enter("60", "5", "30", "100");
    rig.Compare();
    ASSERT_TRUE(rig.host.Boxes().empty());

    std::vector<SFixYieldItem> expected = fixincome::DefaultFixItems(today);
    expected[2].nEndDate = end;
    const fixincome::SRedemptionResult result =
        fixincome::ComputeRedemption({60.0, 5.0, 30, 100.0}, expected, today);
    char verdict[128];
    std::snprintf(verdict, sizeof verdict,
                  result.dLoss > result.dCost ? "融资总费用%.0f元，提前赎回总损失%.0f元，建议融资"
                                              : "融资总费用%.0f元，提前赎回总损失%.0f元，建议赎回",
                  result.dCost, result.dLoss);
    EXPECT_EQ(rig.Text(5122), verdict);
    auto hundredDays = [](const std::vector<SFixYieldItem>& items) {
        for (const SFixYieldItem& item : items)
            if (item.nDays == 100)
                return item;
        ADD_FAILURE() << "no 100-day product";
        return SFixYieldItem{};
    };
    EXPECT_EQ(hundredDays(rig.page.GetItems()).nEndDate, end);
    EXPECT_DOUBLE_EQ(hundredDays(rig.page.GetItems()).dRedeemLoss,
                     hundredDays(expected).dRedeemLoss);

    std::vector<SFixYieldItem> saved;
    ASSERT_EQ(fixincome::LoadFixItemsFile(rig.File(), saved, today), fixincome::EFixFileRead::Whole);
    EXPECT_EQ(hundredDays(saved).nEndDate, end);
}

// A products file one byte short keeps its products on the page; the next
// comparison saves them and keeps the old file as FixCalc.dat.bak.
TEST_F(DlgFixCalcTest, AShortProductsFileIsNotReplacedByTheDefaults)
{
    std::string before;
    SRig rig([&before](const std::filesystem::path& dir) {
        std::vector<SFixYieldItem> items = fixincome::DefaultFixItems(fixincome::TodayYmd());
        items[2].dFund = 42.0;
        const std::filesystem::path folder = dir / "Quantor" / "External";
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(fixincome::SaveFixItemsFile(folder / "FixCalc.dat", items));
        std::filesystem::resize_file(folder / "FixCalc.dat", 16 + 5 * 72 - 1);
        std::ifstream in(folder / "FixCalc.dat", std::ios::binary);
        before.assign(std::istreambuf_iterator<char>(in), {});
    });
    EXPECT_EQ(rig.Text(2128), "42.00");
    rig.Enter("25", "5", "30", "100");
    rig.Compare();
    std::vector<SFixYieldItem> saved;
    ASSERT_EQ(fixincome::LoadFixItemsFile(rig.File(), saved, fixincome::TodayYmd()),
              fixincome::EFixFileRead::Whole);
    EXPECT_DOUBLE_EQ(saved[2].dFund, 42.0);
    std::ifstream in(rig.File().string() + ".bak", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
}

TEST_F(DlgFixCalcTest, TypedTextThatIsNotANumberStopsTheComparison)
{
    SRig rig;
    pagehost::TypeInto(rig.W(2133), "3,5");
    rig.Enter("25", "5", "30", "100");
    rig.Compare();
    ASSERT_EQ(rig.host.Boxes().size(), 1u);
    EXPECT_EQ(rig.host.Boxes()[0], "请输入一个数字。");
    EXPECT_EQ(rig.Text(2124), "");
    EXPECT_FALSE(std::filesystem::exists(rig.File()));
}

TEST_F(DlgFixCalcTest, StoredProductsAreShown)
{
    // Percents are formed from the stored single-precision fractions; the
    // last cases round differently when widened first.
    struct SShownCase {
        double fund;
        float yield;
        float rate;
        const char* fundText;
        const char* yieldText;
        const char* rateText;
    };
    const SShownCase cases[] = {
        {12.5, 0.0425f, 0.005f, "12.50", "4.25", "0.50"},
        {20.0, 0.00375f, 0.00035f, "20.00", "0.38", "0.04"},
    };
    const int32_t today = fixincome::TodayYmd();
    for (const SShownCase& c : cases) {
        SCOPED_TRACE(c.yieldText);
        SRig rig([today, &c](const std::filesystem::path& dir) {
            std::vector<SFixYieldItem> items = fixincome::DefaultFixItems(today);
            items[2].dFund = c.fund;
            items[2].fYield = c.yield;
            items[2].fRedeemRate = c.rate;
            items[2].nEndDate = fixincome::AddDays(today, 50);
            std::filesystem::create_directories(dir / "Quantor" / "External");
            ASSERT_TRUE(
                fixincome::SaveFixItemsFile(dir / "Quantor" / "External" / "FixCalc.dat", items));
        });
        EXPECT_EQ(rig.Text(2128), c.fundText);
        EXPECT_EQ(rig.Text(2133), c.yieldText);
        EXPECT_EQ(rig.Text(2140), c.rateText);
        auto* picker = qobject_cast<QDateTimeEdit*>(rig.W(2136));
        ASSERT_NE(picker, nullptr);
        const int32_t end = fixincome::AddDays(today, 50);
        EXPECT_EQ(picker->date(), QDate(end / 10000, end % 10000 / 100, end % 100));
    }
}

TEST_F(DlgFixCalcTest, ProductControlsSitInTheirTableCells)
{
    SRig rig;
    const platform::CRect t = rig.page.GetDlgItemRect(2126);
    const int rh = t.Height() / 6;
    const int cw = t.Width() / 6;
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const CDlgFixCalc::SRowIds& ids = CDlgFixCalc::kRowIds[k];
        const int y = t.top + (k + 1) * rh;
        const platform::CRect amount = rig.page.GetDlgItemRect(ids.amount);
        EXPECT_GE(amount.top, y);
        EXPECT_LE(amount.bottom, y + rh);
        EXPECT_EQ(amount.left - (t.left + cw), t.left + 2 * cw - amount.right) << "centred";
        const platform::CRect yield = rig.page.GetDlgItemRect(ids.yield);
        EXPECT_EQ(yield.left - amount.left, cw);
        if (ids.date) {
            const platform::CRect date = rig.page.GetDlgItemRect(ids.date);
            EXPECT_GT(date.Width(), amount.Width()) << "date pickers are wider";
            EXPECT_LT(date.left, t.left + 3 * cw + (cw - amount.Width()) / 2 + 1);
        }
        if (ids.rate) {
            EXPECT_EQ(rig.page.GetDlgItemRect(ids.rate).left - amount.left, 4 * cw);
        }
    }
}

} // namespace
