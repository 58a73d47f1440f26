// "更多技术增强条件" on the equity page, driven as a user would: the button
// of the technical row opens the dialog, checked rows and their numbers come
// back as the page's conditions (and the button says how many), 取消 keeps
// what was there, numbers the rules refuse are told and keep the dialog
// open, a restored record shows again, and "仅价值选股" runs without them.
#include "ui/DlgChange.h"

#include "ui/DlgMoreConditions.h"

#include "tests/support/PageHost.h"

#include <QAbstractButton>
#include <QApplication>
#include <gtest/gtest.h>

#include <cstring>

namespace {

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
        // "价值选股后技术增强": the technical row and its button are shown.
        pagehost::ChooseEntry(pagehost::Control(page, 2105), 2);
    }
    ~SRig()
    {
        page.DestroyWindow();
        owner.DestroyWindow();
        pagehost::FlushDeletes();
    }
    void Open()
    {
        pagehost::Click(pagehost::Control(page, 2071));
        ASSERT_NE(page.MoreConditionsDialog(), nullptr);
        ASSERT_TRUE(page.MoreConditionsDialog()->IsWindowVisible());
    }
    QWidget* D(int id) { return pagehost::Control(*page.MoreConditionsDialog(), id); }
    void Check(uint8_t kind) { pagehost::Click(D(CDlgMoreConditions::kIdcCheck + kind)); }
    void Type(int edit, uint8_t kind, const char* text) { pagehost::TypeInto(D(edit + kind), text); }

    pagehost::CPageHost host;
    pagehost::COwner owner;
    CDlgChange page{host.Services()};
};

class DlgMoreConditionsTest : public ::testing::Test {
protected:
    void SetUp() override { pagehost::App(); }
};

TEST_F(DlgMoreConditionsTest, CheckedRowsBecomeThePagesConditions)
{
    SRig rig;
    EXPECT_TRUE(pagehost::Control(rig.page, 2071)->isVisible());
    rig.Open();
    EXPECT_EQ(pagehost::WidgetOf(*rig.page.MoreConditionsDialog())->windowModality(), Qt::WindowModal);
    rig.Check(kMoreTurnover);
    rig.Type(CDlgMoreConditions::kIdcSecond, kMoreTurnover, "8000");
    rig.Check(kMoreNewHigh);
    rig.Type(CDlgMoreConditions::kIdcFirst, kMoreNewHigh, "3");
    pagehost::SaveScreenshot(*rig.page.MoreConditionsDialog(), "more_conditions");
    pagehost::Click(rig.D(platform::IDOK));
    EXPECT_TRUE(rig.host.Boxes().empty());
    EXPECT_FALSE(rig.page.MoreConditionsDialog()->IsWindowVisible());

    const SMoreConditions more = rig.page.MoreConditions();
    EXPECT_EQ(more.version, kMoreConditionsVersion);
    ASSERT_EQ(more.count, 2);
    EXPECT_EQ(more.items[0].kind, kMoreTurnover);
    EXPECT_EQ(more.items[0].n, 20);
    EXPECT_EQ(more.items[0].low, 8000.0f);
    EXPECT_EQ(more.items[1].kind, kMoreNewHigh);
    EXPECT_EQ(more.items[1].m, 3) << "最近 3 日内";
    EXPECT_EQ(more.items[1].n, 60) << "创 60 日新高";
    EXPECT_EQ(rig.page.GetDlgItemText(2071), "更多技术增强条件(2)");

    // Shown again when opened again; unchecking all leaves none.
    rig.Open();
    EXPECT_EQ(qobject_cast<QAbstractButton*>(rig.D(CDlgMoreConditions::kIdcCheck + kMoreTurnover))->isChecked(), true);
    EXPECT_EQ(rig.page.MoreConditionsDialog()->GetDlgItemText(CDlgMoreConditions::kIdcSecond + kMoreTurnover), "8000");
    rig.Check(kMoreTurnover);
    rig.Check(kMoreNewHigh);
    pagehost::Click(rig.D(platform::IDOK));
    const SMoreConditions none = rig.page.MoreConditions();
    const SMoreConditions zero{};
    EXPECT_EQ(std::memcmp(&none, &zero, sizeof zero), 0);
    EXPECT_EQ(rig.page.GetDlgItemText(2071), "更多技术增强条件");
}

TEST_F(DlgMoreConditionsTest, CancelKeepsTheConditionsThere)
{
    SRig rig;
    SMoreConditions stored{};
    stored.version = kMoreConditionsVersion;
    stored.count = 1;
    stored.items[0] = {kMoreLimitUps, {}, 10, 1, 0.0f, 0.0f};
    rig.page.SetMoreConditions(stored);
    rig.Open();
    EXPECT_EQ(rig.page.MoreConditionsDialog()->GetDlgItemText(CDlgMoreConditions::kIdcFirst + kMoreLimitUps), "10");
    rig.Check(kMoreCloseAboveMa);
    rig.Type(CDlgMoreConditions::kIdcSecond, kMoreLimitUps, "0");
    pagehost::Click(rig.D(platform::IDCANCEL));
    const SMoreConditions after = rig.page.MoreConditions();
    EXPECT_EQ(std::memcmp(&after, &stored, sizeof stored), 0);
    EXPECT_EQ(rig.page.GetDlgItemText(2071), "更多技术增强条件(1)");
}

TEST_F(DlgMoreConditionsTest, RefusedNumbersAreToldAndTheDialogStays)
{
    struct SCase {
        uint8_t kind;
        int edit;
        const char* text;
        const char* message;
    };
    const SCase cases[] = {
        {kMoreCloseAboveMa, CDlgMoreConditions::kIdcFirst, "0", "技术增强条件的天数须在1到1000之间！"},
        {kMoreFastAboveSlow, CDlgMoreConditions::kIdcSecond, "3", "快速均线的天数须小于慢速均线的天数！"},
        {kMoreMomentum, CDlgMoreConditions::kIdcThird, "-20", "动量范围的下限不能大于上限！"},
        {kMoreVolatility, CDlgMoreConditions::kIdcSecond, "0", "波动率上限须大于0！"},
        {kMoreTurnover, CDlgMoreConditions::kIdcSecond, "-1", "日均成交额下限不能小于0！"},
        {kMoreLimitUps, CDlgMoreConditions::kIdcSecond, "-1", "涨停天数上限须在0到1000之间！"},
        {kMoreNewHigh, CDlgMoreConditions::kIdcFirst, "x", "请输入一个整数。"},
        {kMoreMomentum, CDlgMoreConditions::kIdcSecond, "abc", "请输入一个数字。"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.message);
        SRig rig;
        rig.Open();
        rig.Check(c.kind);
        rig.Type(c.edit, c.kind, c.text);
        pagehost::Click(rig.D(platform::IDOK));
        ASSERT_FALSE(rig.host.Boxes().empty());
        EXPECT_EQ(rig.host.Boxes().back(), c.message);
        EXPECT_TRUE(rig.page.MoreConditionsDialog()->IsWindowVisible());
        EXPECT_EQ(rig.page.MoreConditions().count, 0);
    }
}

TEST_F(DlgMoreConditionsTest, ValueOnlySelectionRunsWithoutThem)
{
    SRig rig;
    rig.Open();
    rig.Check(kMoreCloseAboveMa);
    pagehost::Click(rig.D(platform::IDOK));
    EXPECT_EQ(rig.page.MoreConditions().count, 1);
    pagehost::ChooseEntry(pagehost::Control(rig.page, 2105), 0); // "仅价值选股"
    EXPECT_EQ(rig.page.MoreConditions().count, 0);
    pagehost::ChooseEntry(pagehost::Control(rig.page, 2105), 1); // "技术排除后价值选股"
    EXPECT_EQ(rig.page.MoreConditions().count, 1) << "kept for when the technical row returns";
}

} // namespace
