// The equity page driven as a user would: the selection layout for every
// method and indicator count, the rebalancing-mode and switch rules, the
// position count of the last row, the help tooltips, the record it builds
// and restores, and pictures of its layouts.
#include "ui/DlgChange.h"

#include "ui/ArgSelComboBox.h"

#include "tests/support/PageHost.h"
#include "tests/support/ProcessLocale.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

namespace {

using platform::ScaleDpi;

constexpr int kRowLabels[3] = {2078, 2022, 2048};
constexpr int kRowCounts[3] = {2010, 2033, 2058};
constexpr int kRowAts[3] = {2111, 2025, 2051};
constexpr int kPeriodicRadios[5] = {2097, 2101, 2102, 2103, 2104};

pagehost::SPageHostOptions HostOptions(int dpi, terminal::ITerminalUi* ui)
{
    pagehost::SPageHostOptions options;
    options.dpi = dpi;
    options.ui = ui;
    return options;
}

// A host (in a fresh folder it removes), a stand-in main dialog and the
// page on it, at a DPI; ui, when given, must outlive the rig.
struct SRig {
    explicit SRig(int dpi = 96, terminal::ITerminalUi* ui = nullptr)
        : host(HostOptions(dpi, ui)), dir(host.Host().HomeDir())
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

    QWidget* W(int id) { return pagehost::Control(page, id); }
    bool Visible(int id)
    {
        platform::CWnd* control = page.GetDlgItem(id);
        return control && control->IsWindowVisible();
    }
    bool Enabled(int id)
    {
        platform::CWnd* control = page.GetDlgItem(id);
        return control && control->IsWindowEnabled();
    }
    std::string Text(int id) { return page.GetDlgItemText(id); }
    // The inner list of a row's indicator control.
    QComboBox* IndicatorList(int row)
    {
        CArgSelComboBox* control = page.TEST_GetArgList(row);
        if (!control)
            return nullptr;
        return qobject_cast<QComboBox*>(pagehost::WidgetOf(*control)->findChild<QWidget*>(
            QString::number(CArgSelComboBox::kInnerListId)));
    }
    void ChooseIndicator(int row, const std::string& name)
    {
        QComboBox* list = IndicatorList(row);
        ASSERT_NE(list, nullptr);
        const int index = list->findText(QString::fromStdString(name));
        ASSERT_GE(index, 0);
        pagehost::ChooseEntry(list, index);
    }
    int32_t IdOf(const std::string& name)
    {
        const int32_t id = host.IdOf(name);
        EXPECT_NE(id, -1) << name;
        return id;
    }

    pagehost::CPageHost host;
    std::filesystem::path dir; // the host directory, ending in a separator
    pagehost::COwner owner;
    CDlgChange page{host.Services()};
};

class DlgChangeTest : public ::testing::Test {
protected:
    void SetUp() override { pagehost::App(); }
};

struct SLayoutCase {
    int method;           // index in "选股方式"
    int countIndex;       // index in "价值指标数" (values 3, 2, 1)
    int count;            // its value
    int firstValueSlot;   // slot of value row 1 (0-based)
    int techSlot;         // -1 hidden
    const char* labels[3];
    const char* techLabel;
};

const SLayoutCase kLayoutCases[] = {
    {0, 0, 3, 0, -1, {"1.价值指标", "2.在1的基础上", "3.在2的基础上"}, ""},
    {0, 1, 2, 0, -1, {"1.价值指标", "2.在1的基础上", nullptr}, ""},
    {0, 2, 1, 0, -1, {"1.价值指标", nullptr, nullptr}, ""},
    {1, 0, 3, 1, 0, {"2.在1的基础上", "3.在2的基础上", "4.在3的基础上"}, "1.进行技术排除筛选(同时符合)"},
    {1, 1, 2, 1, 0, {"2.在1的基础上", "3.在2的基础上", nullptr}, "1.进行技术排除筛选(同时符合)"},
    {1, 2, 1, 1, 0, {"2.在1的基础上", nullptr, nullptr}, "1.进行技术排除筛选(同时符合)"},
    {2, 0, 3, 0, 3, {"1.价值指标", "2.在1的基础上", "3.在2的基础上"},
     "4.在3的基础上进行技术增强筛选(同时符合):"},
    {2, 1, 2, 0, 2, {"1.价值指标", "2.在1的基础上", nullptr}, "3.在2的基础上进行技术增强筛选(同时符合):"},
    {2, 2, 1, 0, 1, {"1.价值指标", nullptr, nullptr}, "2.在1的基础上进行技术增强筛选(同时符合):"},
};

void CheckLayout(SRig& rig, const SLayoutCase& c)
{
    const platform::CRect frame = rig.page.GetDlgItemRect(2083);
    const int areaTop = frame.top + ScaleDpi(32);
    const int h = (frame.bottom - areaTop) / 4;
    const int x0 = frame.left + ScaleDpi(8);
    auto slotBottom = [&](int slot) { return areaTop + (slot + 1) * h; };

    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row + 1);
        if (row >= c.count) {
            EXPECT_FALSE(rig.Visible(kRowLabels[row]));
            EXPECT_FALSE(rig.Visible(kRowCounts[row]));
            CArgSelComboBox* list = rig.page.TEST_GetArgList(row);
            EXPECT_TRUE(list == nullptr || !list->IsWindowVisible());
            continue;
        }
        const int y = slotBottom(c.firstValueSlot + row) - ScaleDpi(5);
        EXPECT_TRUE(rig.Visible(kRowLabels[row]));
        EXPECT_EQ(rig.Text(kRowLabels[row]), c.labels[row]);
        const platform::CRect label = rig.page.GetDlgItemRect(kRowLabels[row]);
        EXPECT_EQ(label.left, x0);
        EXPECT_EQ(label.bottom, y);
        EXPECT_EQ(rig.page.GetDlgItemRect(kRowCounts[row]).bottom, y);
        EXPECT_EQ(rig.page.GetDlgItemRect(kRowAts[row]).left, x0 + ScaleDpi(120) + ScaleDpi(190));
        CArgSelComboBox* list = rig.page.TEST_GetArgList(row);
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->IsWindowVisible());
        EXPECT_EQ(rig.page.GetDlgItemRect(CDlgChange::kArgListIds[row]),
                  platform::CRect(x0 + ScaleDpi(120), y - ScaleDpi(22), x0 + ScaleDpi(280), y + ScaleDpi(2)));
        const bool last = row == c.count - 1;
        EXPECT_EQ(rig.Enabled(kRowCounts[row]), !last);
        if (last) {
            EXPECT_EQ(rig.Text(kRowCounts[row]), std::to_string(rig.page.GetPositionCount()));
        }
    }

    const int techIds[] = {2046, 2021, 2070, 2071};
    for (int id : techIds)
        EXPECT_EQ(rig.Visible(id), c.techSlot >= 0) << id;
    if (c.techSlot >= 0) {
        const int y = slotBottom(c.techSlot) - ScaleDpi(5);
        EXPECT_EQ(rig.Text(2046), c.techLabel);
        EXPECT_EQ(rig.page.GetDlgItemRect(2046).bottom, y);
        const platform::CRect ma240 = rig.page.GetDlgItemRect(2021);
        const platform::CRect ma60 = rig.page.GetDlgItemRect(2070);
        EXPECT_EQ(ma240.left, x0 + ScaleDpi(240));
        EXPECT_EQ(ma60.left, ma240.right + ScaleDpi(50));
        EXPECT_EQ(rig.page.GetDlgItemRect(2071).left, ma60.right + ScaleDpi(70));
        EXPECT_EQ(ma60.bottom, y);
    }
    EXPECT_EQ(rig.Visible(5122), c.method != 0) << "warning";
}

TEST_F(DlgChangeTest, SelectionLayoutForEveryMethodAndCount)
{
    for (int dpi : {96, 144}) {
        for (const SLayoutCase& c : kLayoutCases) {
            SCOPED_TRACE(testing::Message() << "dpi " << dpi << " method " << c.method << " count " << c.count);
            SRig rig(dpi);
            pagehost::ChooseEntry(rig.W(2105), c.method);
            pagehost::ChooseEntry(rig.W(2106), c.countIndex);
            CheckLayout(rig, c);
        }
    }
}

TEST_F(DlgChangeTest, StaticTextsOfARowSitTwoPixelsHigher)
{
    SRig rig;
    const int y = rig.page.GetDlgItemRect(2008).bottom;
    for (int id : {2111, 2112, 2080, 2115, 2116})
        EXPECT_EQ(rig.page.GetDlgItemRect(id).bottom, y - ScaleDpi(2)) << id;
    // Each control starts where the one before it ends, with the gaps.
    const auto r = [&](int id) { return rig.page.GetDlgItemRect(id); };
    EXPECT_EQ(r(2008).left, r(2111).right);
    EXPECT_EQ(r(2080).left, r(2079).right + ScaleDpi(2));
    EXPECT_EQ(r(2114).left, r(2080).right + ScaleDpi(10));
    EXPECT_EQ(r(2115).left, r(2114).right + ScaleDpi(2));
    EXPECT_EQ(r(2116).left, r(2010).right);
}

TEST_F(DlgChangeTest, CountOneAndBackKeepsEveryRowsChoice)
{
    SRig rig;
    rig.ChooseIndicator(0, "市盈率");
    rig.ChooseIndicator(1, "市净率");
    rig.ChooseIndicator(2, "每股收益");
    rig.page.SetPositionCount(20);

    pagehost::ChooseEntry(rig.W(2106), 2); // "1"
    EXPECT_FALSE(rig.Visible(2022));
    EXPECT_FALSE(rig.Visible(2048));
    EXPECT_EQ(rig.Text(2010), "20");
    EXPECT_FALSE(rig.Enabled(2010));

    pagehost::ChooseEntry(rig.W(2106), 0); // "3"
    EXPECT_TRUE(rig.Enabled(2010));
    EXPECT_TRUE(rig.Enabled(2033));
    EXPECT_FALSE(rig.Enabled(2058));
    const char* expected[] = {"市盈率", "市净率", "每股收益"};
    for (int row = 0; row < 3; ++row) {
        int32_t id = 0;
        std::string name;
        ASSERT_TRUE(rig.page.TEST_GetArgList(row)->GetSelection(id, name)) << row;
        EXPECT_EQ(id, rig.IdOf(expected[row]));
    }
}

TEST_F(DlgChangeTest, RowReadIsZeroedAndFilledOnlyWhenValid)
{
    struct SRowCase {
        const char* title;
        const char* indicator; // null: none chosen
        const char* lower;
        const char* upper;
        const char* count;
        bool ok;
        const char* message;
    };
    const SRowCase cases[] = {
        {"valid, bounds swapped", "市盈率", "50", "10", "80", true, nullptr},
        {"no indicator", nullptr, "1", "2", "80", false, "请选择价值指标！"},
        {"count below the positions", "市盈率", "1", "2", "19", false, "筛选股票数量不得少于仓位数！"},
        {"count not a number", "市盈率", "1", "2", "abc", false, "筛选股票数量不得少于仓位数！"},
    };
    for (const SRowCase& c : cases) {
        SCOPED_TRACE(c.title);
        SRig rig;
        rig.page.SetPositionCount(20);
        if (c.indicator)
            rig.ChooseIndicator(0, c.indicator);
        pagehost::TypeInto(rig.W(2008), c.lower);
        pagehost::TypeInto(rig.W(2079), c.upper);
        pagehost::TypeInto(rig.W(2010), c.count);
        rig.host.ClearBoxes();

        SValueIndicatorItem item;
        std::memset(&item, 0x5A, sizeof item);
        EXPECT_EQ(rig.page.GetIndicatorRow(0, item), c.ok);
        if (c.ok) {
            EXPECT_TRUE(rig.host.Boxes().empty());
            EXPECT_EQ(item.indicatorId, rig.IdOf(c.indicator));
            EXPECT_FLOAT_EQ(item.lowBound, 10.0f);
            EXPECT_FLOAT_EQ(item.highBound, 50.0f);
            EXPECT_EQ(item.ascending, 1);
            EXPECT_EQ(item.topCount, 80);
            EXPECT_EQ(item.reserved[0] | item.reserved[1] | item.reserved[2], 0);
            continue;
        }
        ASSERT_EQ(rig.host.Boxes().size(), 1u);
        EXPECT_EQ(rig.host.Boxes()[0], c.message);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&item);
        for (std::size_t i = 0; i < sizeof item; ++i)
            ASSERT_EQ(bytes[i], 0) << "byte " << i;
    }
}

TEST_F(DlgChangeTest, PositionCountGoesToTheLastRowInUse)
{
    SRig rig;
    pagehost::ChooseEntry(rig.W(2106), 1); // "2"
    rig.page.SetPositionCount(15);
    EXPECT_EQ(rig.Text(2033), "15");
    EXPECT_EQ(rig.Text(2010), "80") << "the first row keeps its own count";
}

struct SModeCase {
    int mode;            // index in "均衡方式"
    bool periodic;       // radios and 2005
    bool total;          // 2006
    const char* filled2005;
    const char* filled2006;
};

TEST_F(DlgChangeTest, RebalancingModeEnablesItsInputs)
{
    const SModeCase cases[] = {
        {0, false, false, "", ""},
        {1, true, false, "10", ""},
        // The keyboard passes mode 1 on its way, which fills 2005.
        {2, false, true, "10", "10"},
        {3, true, true, "10", "10"},
    };
    for (const SModeCase& c : cases) {
        SCOPED_TRACE(c.mode);
        SRig rig;
        EXPECT_EQ(rig.Text(2007), "3");
        pagehost::ChooseEntry(rig.W(2100), c.mode);
        for (int id : kPeriodicRadios)
            EXPECT_EQ(rig.Enabled(id), c.periodic) << id;
        EXPECT_EQ(rig.Enabled(2005), c.periodic);
        EXPECT_EQ(rig.Enabled(2006), c.total);
        EXPECT_TRUE(rig.Enabled(2007));
        EXPECT_FALSE(rig.Enabled(2002)) << "the first period is chosen";
        EXPECT_EQ(rig.Text(2005), c.filled2005);
        EXPECT_EQ(rig.Text(2006), c.filled2006);
    }
}

TEST_F(DlgChangeTest, EveryNDaysRadioFillsAndEnablesItsEdit)
{
    SRig rig;
    pagehost::ChooseEntry(rig.W(2100), 1); // "定期均衡+个股偏离均衡"
    EXPECT_EQ(rig.Text(2005), "10");
    EXPECT_EQ(rig.Text(2002), "");

    pagehost::Click(rig.W(2104)); // "每"
    EXPECT_EQ(rig.Text(2002), "10");
    EXPECT_TRUE(rig.Enabled(2002));

    pagehost::Click(rig.W(2101)); // "每周"
    EXPECT_FALSE(rig.Enabled(2002));
    EXPECT_TRUE(rig.Enabled(2005));
}

TEST_F(DlgChangeTest, CustomSwitchPeriodStartsAtTenDays)
{
    SRig rig;
    EXPECT_FALSE(rig.Enabled(2001));
    pagehost::Click(rig.W(2096)); // "自定义"
    EXPECT_TRUE(rig.Enabled(2001));
    EXPECT_EQ(rig.Text(2001), "10");
    pagehost::Click(rig.W(2093)); // "周"
    EXPECT_FALSE(rig.Enabled(2001));
}

TEST_F(DlgChangeTest, ReportCheckEnablesBrowse)
{
    SRig rig;
    EXPECT_FALSE(rig.Enabled(5121));
    // The module adds its folders with '\\'; in a home named with '/' the
    // field shows one kind of separator, the settings keep the module's form.
    const std::string stored = rig.dir.string() + "Quantor\\External\\Pool.csv";
    EXPECT_EQ(rig.Text(5090), rig.dir.string() + "Quantor/External/Pool.csv");
    EXPECT_EQ(rig.page.GetReportPath(), stored);
    rig.page.UpdateData(true);
    EXPECT_EQ(rig.page.GetReportPath(), stored);
    EXPECT_TRUE(std::filesystem::is_directory(rig.dir / "Quantor"));
    pagehost::Click(rig.W(5086));
    EXPECT_TRUE(rig.Enabled(5121));
    pagehost::Click(rig.W(5086));
    EXPECT_FALSE(rig.Enabled(5121));
}

TEST_F(DlgChangeTest, HelpLabelsShowTheirTextsAsTooltips)
{
    pagehost::CRecordingUi ui;
    SRig rig(96, &ui);
    pagehost::CRecordingTooltip* tooltip = ui.Tooltip();
    ASSERT_NE(tooltip, nullptr);
    EXPECT_EQ(tooltip->m_maxWidth, 650);
    EXPECT_EQ(tooltip->m_delays[2], 86400);
    EXPECT_EQ(tooltip->m_active, 1);

    pagehost::Render(rig.page); // registers the areas as painted
    ASSERT_EQ(tooltip->m_tools.size(), 4u);

    struct SHover {
        int id;
        const char* text;
        int tool;
    };
    const SHover hovers[] = {
        {2149, CDlgChange::kHelpRules, 1001},
        {2150, CDlgChange::kHelpTotalDeviation, 1002},
        {2151, CDlgChange::kHelpTotalDeviation, 1003},
        {2152, CDlgChange::kHelpStockDeviation, 1004},
    };
    QWidget* pageWidget = pagehost::WidgetOf(rig.page);
    for (const SHover& h : hovers) {
        SCOPED_TRACE(h.id);
        const platform::CRect r = rig.page.GetDlgItemRect(h.id);
        const QPointF at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        QMouseEvent move(QEvent::MouseMove, at, pageWidget->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(pageWidget, &move);
        EXPECT_EQ(tooltip->m_shown, h.text);
        bool registered = false;
        for (const pagehost::STool& tool : tooltip->m_tools)
            registered |= tool.id == h.tool && tool.rect.left == r.left && tool.rect.bottom == r.bottom;
        EXPECT_TRUE(registered);
    }

    QMouseEvent away(QEvent::MouseMove, QPointF(1, 1), pageWidget->mapToGlobal(QPointF(1, 1)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(pageWidget, &away);
    EXPECT_EQ(tooltip->m_shown, "");

    rig.page.DestroyWindow();
    EXPECT_TRUE(tooltip->m_destroyed);
}

TEST_F(DlgChangeTest, TooltipWidthFollowsTheScreen)
{
    const struct {
        int dpi;
        int width;
    } cases[] = {{96, 650}, {120, 812}, {144, 975}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        pagehost::CRecordingUi ui;
        SRig rig(c.dpi, &ui);
        pagehost::CRecordingTooltip* tooltip = ui.Tooltip();
        ASSERT_NE(tooltip, nullptr);
        EXPECT_EQ(tooltip->m_maxWidth, c.width);
        EXPECT_EQ(tooltip->m_delays[2], 86400) << "a delay, not a size";
    }
}

TEST_F(DlgChangeTest, RecordFromThePageAndBack)
{
    SCalcCondition built{};
    {
        SRig rig;
        pagehost::ChooseEntry(rig.W(2105), 2); // "价值选股后技术增强"
        pagehost::ChooseEntry(rig.W(2106), 1); // "2"
        rig.page.SetPositionCount(20);
        rig.ChooseIndicator(0, "净资产收益率");
        rig.ChooseIndicator(1, "市净率");
        pagehost::TypeInto(rig.W(2008), "15");
        pagehost::TypeInto(rig.W(2079), "5");
        pagehost::ChooseEntry(rig.W(2114), 1);
        pagehost::Click(rig.W(2070));
        pagehost::Click(rig.W(2096));
        pagehost::TypeInto(rig.W(2001), "7");
        pagehost::Click(rig.W(2098));
        pagehost::TypeInto(rig.W(2120), "0.25");
        pagehost::TypeInto(rig.W(2146), "3");
        pagehost::ChooseEntry(rig.W(2100), 3);
        pagehost::Click(rig.W(2104));
        pagehost::TypeInto(rig.W(2002), "12");
        pagehost::TypeInto(rig.W(2006), "4.5");
        pagehost::Click(rig.W(5086));

        ASSERT_TRUE(rig.page.GetCondition(built));
        EXPECT_TRUE(rig.host.Boxes().empty());
        EXPECT_EQ(built.selectMethod, kSelectValueThenTech);
        EXPECT_EQ(built.techFlags, kTechMa10AboveMa60);
        EXPECT_EQ(built.valueIndicatorCount, 2);
        EXPECT_EQ(built.valueIndicators[0].indicatorId, rig.IdOf("净资产收益率"));
        EXPECT_STREQ(built.valueIndicators[0].indicatorName, common::Utf8ToGbk("净资产收益率").c_str());
        EXPECT_FLOAT_EQ(built.valueIndicators[0].lowBound, 5.0f);
        EXPECT_FLOAT_EQ(built.valueIndicators[0].highBound, 15.0f);
        EXPECT_EQ(built.valueIndicators[0].ascending, 0);
        EXPECT_EQ(built.valueIndicators[0].topCount, 80);
        EXPECT_EQ(built.valueIndicators[1].topCount, 20);
        EXPECT_EQ(built.valueIndicators[1].ascending, 1);
        EXPECT_EQ(built.switchPeriod, kPeriodCustom);
        EXPECT_EQ(built.customSwitchDays, 7);
        EXPECT_EQ(built.limitPriceRule, 1);
        EXPECT_EQ(built.equityFeeBp, 25u);
        EXPECT_FLOAT_EQ(built.fixedIncomeRate, 0.03f);
        EXPECT_EQ(built.rebalanceFlags, 7);
        EXPECT_EQ(built.rebalancePeriod, kPeriodCustom);
        EXPECT_EQ(built.customRebalanceDays, 12);
        EXPECT_FLOAT_EQ(built.periodicMinDeviationPct, 10.0f);
        EXPECT_FLOAT_EQ(built.totalDeviationPct, 4.5f);
        EXPECT_FLOAT_EQ(built.stockDeviationPct, 3.0f);
        EXPECT_EQ(built.writeHoldingsReport, 1);
    }
    std::memset(built.holdingsReportPath, 0, sizeof built.holdingsReportPath);
    std::strcpy(built.holdingsReportPath, "D:\\rep\\mine.csv");

    SRig restored;
    restored.page.SetPositionCount(20);
    restored.page.SetCondition(built);
    EXPECT_TRUE(restored.Enabled(5121));
    EXPECT_EQ(restored.Text(5090), "D:\\rep\\mine.csv");
    EXPECT_EQ(restored.Text(2008), "5.00");
    EXPECT_EQ(restored.Text(2079), "15.00");
    EXPECT_EQ(restored.Text(2002), "12");
    EXPECT_TRUE(restored.Enabled(2002));
    EXPECT_TRUE(restored.Enabled(2001));
    EXPECT_FALSE(restored.Visible(2048)) << "two rows in use";
    SCalcCondition again{};
    ASSERT_TRUE(restored.page.GetCondition(again));
    const auto* a = reinterpret_cast<const unsigned char*>(&again);
    const auto* b = reinterpret_cast<const unsigned char*>(&built);
    for (std::size_t i = 0; i < sizeof built; ++i)
        ASSERT_EQ(a[i], b[i]) << "byte " << i;
}

// Under a decimal-comma locale typed fractions are taken, and a restored
// record shows its bounds with a point and reads back unchanged: the rules
// take a point.
TEST_F(DlgChangeTest, ARestoredRecordReadsBackUnderACommaLocale)
{
    const testsupport::CProcessLocale comma(testsupport::kDecimalCommaLocale);
    if (!comma.Ready())
        return;
    SCalcCondition built{};
    {
        SRig rig;
        pagehost::ChooseEntry(rig.W(2106), 2); // "1"
        rig.page.SetPositionCount(20);
        rig.ChooseIndicator(0, "净资产收益率");
        pagehost::TypeInto(rig.W(2008), "2.5");
        pagehost::TypeInto(rig.W(2079), "15.25");
        pagehost::TypeInto(rig.W(2146), "1.5");
        ASSERT_TRUE(rig.page.GetCondition(built)) << ::testing::PrintToString(rig.host.Boxes());
    }
    EXPECT_FLOAT_EQ(built.valueIndicators[0].lowBound, 2.5f);
    EXPECT_FLOAT_EQ(built.valueIndicators[0].highBound, 15.25f);
    EXPECT_FLOAT_EQ(built.fixedIncomeRate, 0.015f);
    SRig restored;
    restored.page.SetPositionCount(20);
    restored.page.SetCondition(built);
    EXPECT_EQ(restored.Text(2008), "2.50");
    EXPECT_EQ(restored.Text(2079), "15.25");
    SCalcCondition again{};
    ASSERT_TRUE(restored.page.GetCondition(again));
    EXPECT_EQ(std::memcmp(&again, &built, sizeof built), 0);
}

// A restored record of value-only selection leaves no moving-average check
// set, whatever its flags and the checks before say: a later switch to a
// method with moving averages starts with none.
TEST_F(DlgChangeTest, RestoringValueOnlySelectionClearsTheMovingAverageChecks)
{
    SRig rig;
    auto checked = [&rig](int id) {
        auto* box = qobject_cast<QAbstractButton*>(rig.W(id));
        EXPECT_NE(box, nullptr) << id;
        return box != nullptr && box->isChecked();
    };
    pagehost::ChooseEntry(rig.W(2105), 1); // a method with moving averages
    for (int id : {2021, 2070}) {
        pagehost::Click(rig.W(id));
        ASSERT_TRUE(checked(id)) << id;
    }

    SCalcCondition stored{};
    stored.selectMethod = kSelectValueOnly;
    stored.techFlags = kTechMa10AboveMa240 | kTechMa10AboveMa60;
    stored.valueIndicatorCount = 1;
    stored.switchPeriod = kPeriodMonthly;
    stored.rebalancePeriod = kPeriodMonthly;
    rig.page.SetCondition(stored);
    EXPECT_FALSE(checked(2021));
    EXPECT_FALSE(checked(2070));

    pagehost::ChooseEntry(rig.W(2105), 1);
    EXPECT_FALSE(checked(2021));
    EXPECT_FALSE(checked(2070));
}

struct SRuleCase {
    const char* title;
    void (*enter)(SRig&);
    const char* message;
};

TEST_F(DlgChangeTest, WrongEntriesGiveTheirMessages)
{
    const SRuleCase cases[] = {
        {"no indicator chosen", [](SRig&) {}, "请选择价值指标！"},
        {"count below the positions",
         [](SRig& rig) {
             for (int row = 0; row < 3; ++row)
                 rig.ChooseIndicator(row, "市盈率");
             pagehost::TypeInto(rig.W(2033), "10");
         },
         "筛选股票数量不得少于仓位数！"},
        {"custom switch of 0 days",
         [](SRig& rig) {
             for (int row = 0; row < 3; ++row)
                 rig.ChooseIndicator(row, "市盈率");
             pagehost::Click(rig.W(2096));
             pagehost::TypeInto(rig.W(2001), "0");
         },
         "换股周期必须大于0个交易日！"},
        {"deviation too small",
         [](SRig& rig) {
             for (int row = 0; row < 3; ++row)
                 rig.ChooseIndicator(row, "市盈率");
             pagehost::TypeInto(rig.W(2007), "0.5");
         },
         "偏离度值过小，请输入大于1以上的数字！"},
        // The save dialog may give any path; the record holds 1023 bytes of GBK.
        {"report path beyond the record",
         [](SRig& rig) {
             for (int row = 0; row < 3; ++row)
                 rig.ChooseIndicator(row, "市盈率");
             pagehost::Click(rig.W(5086));
             static_cast<QLineEdit*>(rig.W(5090))
                 ->setText(QString::fromStdString("/tmp/" + std::string(1100, 'p') + "/Pool.csv"));
         },
         "持仓报告路径过长，不能超过1023个字节！"},
        {"report path outside GBK",
         [](SRig& rig) {
             for (int row = 0; row < 3; ++row)
                 rig.ChooseIndicator(row, "市盈率");
             pagehost::Click(rig.W(5086));
             static_cast<QLineEdit*>(rig.W(5090))->setText(QString::fromUtf8("/tmp/\xF0\x9F\x98\x80/Pool.csv"));
         },
         "持仓报告路径含有无法保存的字符，请换一个路径！"},
    };
    for (const SRuleCase& c : cases) {
        SCOPED_TRACE(c.title);
        SRig rig;
        c.enter(rig);
        rig.host.ClearBoxes();
        SCalcCondition condition;
        std::memset(&condition, 0x5A, sizeof condition);
        EXPECT_FALSE(rig.page.GetCondition(condition));
        ASSERT_EQ(rig.host.Boxes().size(), 1u);
        EXPECT_EQ(rig.host.Boxes()[0], c.message);
    }
}

TEST_F(DlgChangeTest, ScreenshotsOfTheThreeMethods)
{
    for (int dpi : {96, 144}) {
        for (int method = 0; method < 3; ++method) {
            SRig rig(dpi);
            pagehost::ChooseEntry(rig.W(2105), method);
            const std::string file = pagehost::SaveScreenshot(
                rig.page, "equity_page_method" + std::to_string(method + 1) + "_" +
                              std::to_string(dpi) + "dpi");
            EXPECT_TRUE(std::filesystem::file_size(file) > 0);
        }
    }
}

} // namespace
