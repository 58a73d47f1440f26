// The fixed benchmark page: the equity share rule on leaving its edit and
// at generation, the derived fixed-income share, the position count and
// its notice to the main dialog, and restored values.
#include "ui/DlgSettingFix.h"

#include "tests/support/PageHost.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// Exercises the page with a single equity share, from typing to the values generation hands out.
// Each rig opens an owner window and the page on it, and takes them down in reverse. The share is
// checked twice, on leaving its edit and again in GetSetting, and the host's recorded boxes show
// which step complained. Expectations of 70, 30 and 20 rest on the page's starting values, so
// every case needs a new rig.
struct SRig {
    SRig()
    {
        EXPECT_TRUE(owner.Create());
        EXPECT_TRUE(page.CreateFromTemplate(owner.GetSafeHwnd(), host.Instance()));
        page.ShowWindow(platform::SW_SHOW);
        pagehost::Activate(page);
    }
    ~SRig()
    {
        page.DestroyWindow();
        owner.DestroyWindow();
        pagehost::FlushDeletes();
    }
    QWidget* W(int id) { return pagehost::Control(page, id); }
    std::string Text(int id) { return page.GetDlgItemText(id); }

    pagehost::CPageHost host;
    pagehost::COwner owner;
    CDlgSettingFix page;
};

class DlgSettingFixTest : public ::testing::Test {
protected:
    void SetUp() override { pagehost::App(); }
};

struct SEquityCase {
    const char* typed;
    bool valid;
    const char* fixIncome; // shown after leaving the edit
};

TEST_F(DlgSettingFixTest, EquityShareRuleOnLeavingTheEditAndAtGeneration)
{
    // A valid share shows 100 minus itself, so 55.5 gives 44.5. A refused one leaves the starting
    // 30 in place. 0.00005 is positive yet refused while 0.0001 passes, so the lower bound is not
    // simply zero.
    const SEquityCase cases[] = {
        {"100", true, "0"},       {"0", false, "30"},         {"100.5", false, "30"},
        {"0.0001", true, "99.9999"}, {"0.00005", false, "30"}, {"55.5", true, "44.5"},
        {"-3", false, "30"},
    };
    for (const SEquityCase& c : cases) {
        SCOPED_TRACE(c.typed);
        SRig rig;
        EXPECT_EQ(rig.Text(2087), "30");
        pagehost::EnterAndLeave(rig.W(2085), c.typed, rig.W(2086));
        EXPECT_EQ(rig.Text(2087), c.fixIncome);
        if (c.valid) {
            EXPECT_TRUE(rig.host.Boxes().empty());
        } else {
            ASSERT_EQ(rig.host.Boxes().size(), 1u);
            EXPECT_EQ(rig.host.Boxes()[0], "权益资产必须大于0且小于100%");
        }

        // The refusal on leaving already raised one box; clearing it proves generation raises its
        // own.
        rig.host.ClearBoxes();
        // -1 is no valid share, so finding it afterwards shows a refused call left the output
        // untouched.
        float equity = -1;
        uint32_t positions = 0;
        EXPECT_EQ(rig.page.GetSetting(equity, positions), c.valid);
        if (c.valid) {
            EXPECT_FLOAT_EQ(equity, std::stof(c.typed));
            // Nothing was typed here; 20 is the count the page starts with.
            EXPECT_EQ(positions, 20u);
            EXPECT_TRUE(rig.host.Boxes().empty());
        } else {
            EXPECT_EQ(equity, -1) << "nothing handed out";
            ASSERT_EQ(rig.host.Boxes().size(), 1u);
            EXPECT_EQ(rig.host.Boxes()[0], "权益资产必须大于0且小于100%");
        }
    }
}

TEST_F(DlgSettingFixTest, TextThatIsNotANumberKeepsTheShare)
{
    SRig rig;
    // The second character is the letter O, not a zero.
    pagehost::EnterAndLeave(rig.W(2085), "7O", rig.W(2086));
    // Only the first box is pinned down, so further ones would not fail the test.
    ASSERT_FALSE(rig.host.Boxes().empty());
    EXPECT_EQ(rig.host.Boxes()[0], "请输入一个数字。");
    EXPECT_EQ(rig.Text(2087), "30");
    EXPECT_FLOAT_EQ(rig.page.m_fEquity, 70.0f);
}

TEST_F(DlgSettingFixTest, PositionCountZeroStopsGeneration)
{
    SRig rig;
    // The edit is not explicitly left, so GetSetting itself has to pick up the typed 0.
    pagehost::TypeInto(rig.W(2086), "0");
    float equity = 0;
    uint32_t positions = 0;
    EXPECT_FALSE(rig.page.GetSetting(equity, positions));
    ASSERT_EQ(rig.host.Boxes().size(), 1u);
    EXPECT_EQ(rig.host.Boxes()[0], "请输入仓位数");
}

TEST_F(DlgSettingFixTest, LeavingThePositionCountTellsTheMainDialog)
{
    SRig rig;
    pagehost::EnterAndLeave(rig.W(2086), "15", rig.W(2085));
    ASSERT_EQ(rig.owner.m_messages.size(), 1u);
    EXPECT_EQ(rig.owner.m_messages[0].first, platform::RegisterWindowMessage("CWEditDone"));
    // The varying page's test expects 1 in this place.
    EXPECT_EQ(rig.owner.m_messages[0].second, 0u);
    EXPECT_EQ(rig.page.GetPositionCount(), 15u) << "the count is read before the notice";
}

TEST_F(DlgSettingFixTest, RestoredValuesAreShown)
{
    SRig rig;
    // Restoring has to refresh the derived share as well, 100 - 40 = 60, without any edit being
    // left.
    rig.page.SetSetting(40.0f, 12);
    EXPECT_EQ(rig.Text(2085), "40");
    EXPECT_EQ(rig.Text(2087), "60");
    EXPECT_EQ(rig.Text(2086), "12");
    EXPECT_TRUE(rig.host.Boxes().empty());
}

} // namespace
