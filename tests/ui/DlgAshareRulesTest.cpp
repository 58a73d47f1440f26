// "A股实盘规则" on the equity page, driven as a user would: the check box
// turns the mode on with the usual account, "规则…" opens the dialog whose
// values come back as the page's rules (and check the box), 取消 keeps what
// was there, values the rules refuse are told and keep the dialog open, and
// a stored record shows again.
#include "ui/DlgChange.h"

#include "engine/AshareRules.h"
#include "ui/DlgAshareRules.h"

#include "tests/support/PageHost.h"

#include <QAbstractButton>
#include <QApplication>
#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr int kCheck = 2072, kButton = 2073;

struct SRig {
    SRig()
    {
        EXPECT_TRUE(owner.Create());
        EXPECT_TRUE(page.CreateFromTemplate(owner.GetSafeHwnd(), host.Instance()));
        platform::CRect size(0, 0, 651, 366);
        page.MapDialogRect(&size);
        page.MoveWindow(size);
        page.ShowWindow(platform::SW_SHOW);
        QApplication::processEvents();
    }
    ~SRig()
    {
        page.DestroyWindow();
        owner.DestroyWindow();
        pagehost::FlushDeletes();
    }
    void Open()
    {
        pagehost::Click(pagehost::Control(page, kButton));
        ASSERT_NE(page.AshareRulesDialog(), nullptr);
        ASSERT_TRUE(page.AshareRulesDialog()->IsWindowVisible());
    }
    QWidget* D(int id) { return pagehost::Control(*page.AshareRulesDialog(), id); }
    bool Checked() { return qobject_cast<QAbstractButton*>(pagehost::Control(page, kCheck))->isChecked(); }

    pagehost::CPageHost host;
    pagehost::COwner owner;
    CDlgChange page{host.Services()};
};

class DlgAshareRulesTest : public ::testing::Test {
protected:
    void SetUp() override { pagehost::App(); }
};

TEST_F(DlgAshareRulesTest, TheBoxTurnsTheModeOnWithTheUsualAccount)
{
    SRig rig;
    EXPECT_TRUE(pagehost::Control(rig.page, kCheck)->isVisible());
    EXPECT_TRUE(pagehost::Control(rig.page, kButton)->isVisible());
    const SAshareRules zero{};
    SAshareRules off = rig.page.AshareRules();
    EXPECT_EQ(std::memcmp(&off, &zero, sizeof zero), 0) << "never checked: the mode off";
    pagehost::Click(pagehost::Control(rig.page, kCheck));
    const SAshareRules on = rig.page.AshareRules();
    const SAshareRules usual = engine::DefaultAshareRules();
    EXPECT_EQ(std::memcmp(&on, &usual, sizeof usual), 0);
    pagehost::Click(pagehost::Control(rig.page, kCheck));
    off = rig.page.AshareRules();
    EXPECT_EQ(std::memcmp(&off, &zero, sizeof zero), 0);
}

TEST_F(DlgAshareRulesTest, TheDialogsValuesBecomeThePagesRules)
{
    SRig rig;
    rig.Open();
    EXPECT_EQ(pagehost::WidgetOf(*rig.page.AshareRulesDialog())->windowModality(), Qt::WindowModal);
    EXPECT_EQ(rig.page.AshareRulesDialog()->GetDlgItemText(CDlgAshareRules::kIdcCommission), "2.5");
    pagehost::TypeInto(rig.D(CDlgAshareRules::kIdcCommission), "1.2");
    pagehost::TypeInto(rig.D(CDlgAshareRules::kIdcMinimum), "0.1");
    pagehost::ChooseEntry(rig.D(CDlgAshareRules::kIdcFills), 1); // 次日开盘成交
    pagehost::Click(rig.D(CDlgAshareRules::kIdcRights));
    pagehost::SaveScreenshot(*rig.page.AshareRulesDialog(), "ashare_rules");
    pagehost::Click(rig.D(platform::IDOK));
    EXPECT_TRUE(rig.host.Boxes().empty());
    EXPECT_TRUE(rig.Checked()) << "setting the rules turns them on";
    const SAshareRules rules = rig.page.AshareRules();
    EXPECT_EQ(rules.version, kAshareRulesVersion);
    EXPECT_EQ(rules.enabled, 1);
    EXPECT_DOUBLE_EQ(rules.commissionRate, 0.00012);
    EXPECT_DOUBLE_EQ(rules.minCommission, 0.1);
    EXPECT_EQ(rules.fills, kFillsNextOpen);
    EXPECT_EQ(rules.takeUpRights, 1);

    // Off keeps the values for when it is checked again.
    pagehost::Click(pagehost::Control(rig.page, kCheck));
    EXPECT_EQ(rig.page.AshareRules().enabled, 0);
    pagehost::Click(pagehost::Control(rig.page, kCheck));
    EXPECT_DOUBLE_EQ(rig.page.AshareRules().commissionRate, 0.00012);
}

TEST_F(DlgAshareRulesTest, CancelKeepsTheStoredRules)
{
    SRig rig;
    SAshareRules stored = engine::DefaultAshareRules();
    stored.minCommission = 1.0;
    rig.page.SetAshareRules(stored);
    EXPECT_TRUE(rig.Checked());
    rig.Open();
    EXPECT_EQ(rig.page.AshareRulesDialog()->GetDlgItemText(CDlgAshareRules::kIdcMinimum), "1");
    pagehost::TypeInto(rig.D(CDlgAshareRules::kIdcMinimum), "9");
    pagehost::Click(rig.D(platform::IDCANCEL));
    const SAshareRules after = rig.page.AshareRules();
    EXPECT_EQ(std::memcmp(&after, &stored, sizeof stored), 0);
}

TEST_F(DlgAshareRulesTest, RefusedValuesAreToldAndTheDialogStays)
{
    struct SCase {
        int edit;
        const char* text;
        const char* message;
    };
    const SCase cases[] = {
        {CDlgAshareRules::kIdcCommission, "31", "佣金费率须在0到千分之三之间！"},
        {CDlgAshareRules::kIdcCommission, "-1", "佣金费率须在0到千分之三之间！"},
        {CDlgAshareRules::kIdcMinimum, "101", "最低佣金须在0到100元之间！"},
        {CDlgAshareRules::kIdcMinimum, "x5", "请输入一个数字。"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
        SRig rig;
        rig.Open();
        pagehost::TypeInto(rig.D(c.edit), c.text);
        pagehost::Click(rig.D(platform::IDOK));
        ASSERT_FALSE(rig.host.Boxes().empty());
        EXPECT_EQ(rig.host.Boxes().back(), c.message);
        EXPECT_TRUE(rig.page.AshareRulesDialog()->IsWindowVisible());
        EXPECT_FALSE(rig.Checked());
    }
}

} // namespace
