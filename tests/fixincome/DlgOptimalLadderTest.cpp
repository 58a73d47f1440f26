// "创建最优配置" on the liquidity page, driven as a user would: the dialog
// over the products as typed, the split computed and confirmed into the
// amount edits, 取消 leaving the page exactly as it was, needs that cannot be
// met refused with their message, and nothing to split refused up front.
#include "fixincome/DlgFixCalc.h"

#include "fixincome/DlgOptimalLadder.h"
#include "tests/support/PageHost.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

struct SRig {
    SRig() : dir(host.Host().HomeDir())
    {
        EXPECT_TRUE(owner.Create());
        EXPECT_TRUE(page.CreateFromTemplate(owner.GetSafeHwnd(), host.Instance()));
        platform::CRect size(0, 0, 651, 434);
        page.MapDialogRect(&size);
        page.MoveWindow(size);
        page.ShowWindow(platform::SW_SHOW);
        pagehost::Render(page);
    }
    ~SRig()
    {
        page.DestroyWindow();
        owner.DestroyWindow();
        pagehost::FlushDeletes();
    }
    QWidget* W(int id) { return pagehost::Control(page, id); }
    // The open dialog's control.
    QWidget* D(int id) { return pagehost::Control(*page.OptimalLadder(), id); }
    std::string DText(int id) { return page.OptimalLadder()->GetDlgItemText(id); }
    void Open() { pagehost::Click(W(2122)); }
    void Need(int row, const char* amount, const char* days, const char* probability = "")
    {
        pagehost::TypeInto(D(CDlgOptimalLadder::kIdcAmount + row), amount);
        pagehost::TypeInto(D(CDlgOptimalLadder::kIdcDays + row), days);
        pagehost::TypeInto(D(CDlgOptimalLadder::kIdcProbability + row), probability);
    }
    std::vector<std::string> Amounts()
    {
        std::vector<std::string> texts;
        for (const auto& ids : CDlgFixCalc::kRowIds)
            texts.push_back(page.GetDlgItemText(ids.amount));
        return texts;
    }

    pagehost::CPageHost host;
    std::filesystem::path dir;
    pagehost::COwner owner;
    CDlgFixCalc page{host.Services()};
};

class DlgOptimalLadderTest : public ::testing::Test {
protected:
    void SetUp() override { pagehost::App(); }
};

TEST_F(DlgOptimalLadderTest, ConfirmedSplitFillsTheAmounts)
{
    SRig rig;
    rig.Open();
    CDlgOptimalLadder* dialog = rig.page.OptimalLadder();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsWindowVisible());
    EXPECT_EQ(pagehost::WidgetOf(*dialog)->windowModality(), Qt::WindowModal);
    EXPECT_EQ(rig.DText(CDlgOptimalLadder::kIdcTotal), "100.00万");
    EXPECT_EQ(rig.DText(CDlgOptimalLadder::kIdcProduct + 2), "T+100天理财产品");
    EXPECT_FALSE(rig.D(platform::IDOK)->isEnabled()) << "nothing to confirm before 计算";

    rig.Need(0, "30", "100");
    pagehost::Click(rig.D(CDlgOptimalLadder::kIdcCalculate));
    EXPECT_TRUE(rig.host.Boxes().empty());
    EXPECT_EQ(rig.DText(CDlgOptimalLadder::kIdcSplit + 2), "30.00");
    EXPECT_EQ(rig.DText(CDlgOptimalLadder::kIdcSplit + 4), "70.00");
    EXPECT_EQ(rig.DText(CDlgOptimalLadder::kIdcSplit + 0), "0.00");
    EXPECT_EQ(rig.DText(CDlgOptimalLadder::kIdcSummary), "年化收益44000元，预期提前赎回损失0元，净收益44000元");
    EXPECT_EQ(rig.DText(CDlgOptimalLadder::kIdcRedemptions), "无需提前赎回");
    EXPECT_EQ(rig.Amounts(), (std::vector<std::string>{"30.00", "20.00", "20.00", "20.00", "10.00"}))
        << "the page waits for 确定";
    pagehost::SaveScreenshot(*dialog, "optimal_ladder");

    pagehost::Click(rig.D(platform::IDOK));
    EXPECT_FALSE(dialog->IsWindowVisible());
    EXPECT_EQ(rig.Amounts(), (std::vector<std::string>{"0.00", "0.00", "30.00", "0.00", "70.00"}));
    EXPECT_FALSE(std::filesystem::exists(rig.dir / "Quantor" / "External" / "FixCalc.dat"))
        << "saved by the next 成本比较, as typed amounts are";
}

TEST_F(DlgOptimalLadderTest, CancelLeavesThePageAsItWas)
{
    SRig rig;
    pagehost::TypeInto(rig.W(2143), "40"); // typed, not yet compared
    const std::vector<std::string> before = rig.Amounts();
    const std::vector<SFixYieldItem> items = rig.page.GetItems();
    rig.Open();
    EXPECT_EQ(rig.DText(CDlgOptimalLadder::kIdcTotal), "110.00万") << "the amounts as typed";
    rig.Need(0, "100", "1");
    pagehost::Click(rig.D(CDlgOptimalLadder::kIdcCalculate));
    EXPECT_EQ(rig.DText(CDlgOptimalLadder::kIdcSplit + 0), "100.00");
    EXPECT_EQ(rig.DText(CDlgOptimalLadder::kIdcSplit + 4), "10.00");
    pagehost::Click(rig.D(platform::IDCANCEL));
    EXPECT_FALSE(rig.page.OptimalLadder()->IsWindowVisible());
    EXPECT_EQ(rig.Amounts(), before);
    ASSERT_EQ(rig.page.GetItems().size(), items.size());
    EXPECT_EQ(std::memcmp(rig.page.GetItems().data(), items.data(), items.size() * sizeof(SFixYieldItem)), 0);
    EXPECT_FALSE(std::filesystem::exists(rig.dir / "Quantor" / "External" / "FixCalc.dat"));
}

TEST_F(DlgOptimalLadderTest, NeedsThatCannotBeMetAreRefused)
{
    struct SCase {
        const char* amount;
        const char* days;
        const char* probability;
        const char* message;
    };
    const SCase cases[] = {
        {"130", "5", "", "5天内累计需要130.00万，超过全部固收金额100.00万，无法满足！"},
        {"10", "0", "", "第1项需求的天数至少为1天！"},
        {"10", "5", "0", "第1项需求的概率必须大于0且不超过100%！"},
        {"ten", "5", "", "请输入一个数字。"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.message);
        SRig rig;
        rig.Open();
        rig.Need(1, c.amount, c.days, c.probability);
        pagehost::Click(rig.D(CDlgOptimalLadder::kIdcCalculate));
        ASSERT_FALSE(rig.host.Boxes().empty());
        EXPECT_EQ(rig.host.Boxes().back(), c.message);
        EXPECT_FALSE(rig.D(platform::IDOK)->isEnabled());
        EXPECT_EQ(rig.DText(CDlgOptimalLadder::kIdcSplit + 0), "");
    }
}

TEST_F(DlgOptimalLadderTest, AnUnlikelyNeedPlansAnEarlyRedemption)
{
    SRig rig;
    rig.Open();
    rig.Need(0, "30", "30", "10");
    pagehost::TypeInto(rig.D(CDlgOptimalLadder::kIdcMaxRedeem), "30");
    pagehost::Click(rig.D(CDlgOptimalLadder::kIdcCalculate));
    EXPECT_EQ(rig.DText(CDlgOptimalLadder::kIdcSplit + 4), "100.00");
    EXPECT_EQ(rig.DText(CDlgOptimalLadder::kIdcRedemptions), "计划提前赎回：需求1赎回T+365天30.00万");
}

TEST_F(DlgOptimalLadderTest, NothingToSplitIsRefusedBeforeTheDialog)
{
    SRig rig;
    for (const auto& ids : CDlgFixCalc::kRowIds)
        pagehost::TypeInto(rig.W(ids.amount), "0");
    rig.Open();
    EXPECT_EQ(rig.page.OptimalLadder(), nullptr);
    ASSERT_EQ(rig.host.Boxes().size(), 1u);
    EXPECT_EQ(rig.host.Boxes()[0], "请先输入配置资金！");
}

} // namespace
