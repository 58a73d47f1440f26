// The varying benchmark page: the derived fixed-income range, the checks at
// generation in their order, the target index, the notice to the main
// dialog, restored values, the painted decision table and its picture.
#include "ui/DlgSettingChange.h"

#include "tests/support/PageHost.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// Drives the page for three scenario shares through a real owner window and a fake host, then
// reads back what the page shows, hands out or sends. A rig brings up owner, page and focus in
// that order. Tests type into controls by numeric id, and the host collects message boxes while
// the owner collects notices. Boxes accumulate within a rig, so a test that counts them clears
// them first or starts from a fresh rig.
pagehost::SPageHostOptions HostOptions(bool hostKnowsIndex, int dpi)
{
    pagehost::SPageHostOptions options;
    options.dpi = dpi;
    options.index = hostKnowsIndex;
    return options;
}

// Member order matters: page is built from host.Services(), so host has to be declared before it
// and outlives it on destruction.
struct SRig {
    explicit SRig(bool hostKnowsIndex = true, int dpi = 96)
        : host(HostOptions(hostKnowsIndex, dpi))
    {
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor. A failed creation is therefore reported and the test
        // still runs on.
        EXPECT_TRUE(owner.Create());
        EXPECT_TRUE(page.CreateFromTemplate(owner.GetSafeHwnd(), host.Instance()));
        page.ShowWindow(platform::SW_SHOW);
        pagehost::Activate(page);
    }
    // Runs before the members are destroyed, so both windows are torn down, page before owner,
    // while the host still exists.
    ~SRig()
    {
        page.DestroyWindow();
        owner.DestroyWindow();
        pagehost::FlushDeletes();
    }
    QWidget* W(int id) { return pagehost::Control(page, id); }
    std::string Text(int id) { return page.GetDlgItemText(id); }
    // Resets the outputs first, so values left by an earlier call can't satisfy a later
    // expectation.
    bool Generate()
    {
        up = mid = down = -1;
        positions = 0;
        target = -1;
        return page.GetSetting(up, mid, down, positions, target);
    }

    pagehost::CPageHost host;
    pagehost::COwner owner;
    CDlgSettingChange page{host.Services()};
    float up = 0, mid = 0, down = 0;
    uint32_t positions = 0;
    int32_t target = 0;
};

class DlgSettingChangeTest : public ::testing::Test {
protected:
    void SetUp() override { pagehost::App(); }
};

struct SRangeCase {
    const char* e1;
    const char* e2;
    const char* e3;
    const char* highest; // 2089
    const char* lowest;  // 2090
};

TEST_F(DlgSettingChangeTest, FixedIncomeRangeFollowsTheThreeShares)
{
    // The highest value is 100 minus the smallest share, the lowest 100 minus the largest. For
    // 40/60/20 that gives 100 - 20 = 80 and 100 - 60 = 40, so the shares need not be in descending
    // order.
    const SRangeCase cases[] = {
        {"70", "50", "30", "70", "30"},
        {"40", "60", "20", "80", "40"},
        {"20", "20", "20", "80", "80"},
        // Out of range values are still taken into the range; they are
        // refused only at generation.
        {"150", "50", "0", "100", "-50"},
    };
    for (const SRangeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.e1 << "/" << c.e2 << "/" << c.e3);
        SRig rig;
        // Each edit is left for another control, the third included, so the range has seen all
        // three values before it is read.
        pagehost::EnterAndLeave(rig.W(2003), c.e1, rig.W(2005));
        pagehost::EnterAndLeave(rig.W(2005), c.e2, rig.W(2088));
        pagehost::EnterAndLeave(rig.W(2088), c.e3, rig.W(2086));
        EXPECT_EQ(rig.Text(2089), c.highest);
        EXPECT_EQ(rig.Text(2090), c.lowest);
        EXPECT_TRUE(rig.host.Boxes().empty());
    }
}

struct SGenerateCase {
    const char* title;
    bool knowsIndex;
    const char* positions;
    const char* e1;
    const char* e2;
    const char* e3;
    const char* message; // null: valid
};

TEST_F(DlgSettingChangeTest, ChecksAtGenerationInTheirOrder)
{
    // Failing rows carry later faults too where order matters: the unknown index wins over zero
    // positions and zero shares, and zero positions win over a zero first share. The last row has
    // two good shares, so only the third can cause the refusal. 100 and 0.0001 are both accepted.
    const SGenerateCase cases[] = {
        {"defaults", true, "20", "70", "50", "30", nullptr},
        {"edges", true, "1", "100", "0.0001", "50", nullptr},
        {"index unknown to the host", false, "0", "0", "0", "0", "无法获取标的指数ID"},
        {"no positions before shares", true, "0", "0", "50", "30", "请输入仓位数"},
        {"first share", true, "20", "0", "50", "30", "权益资产必须大于0且小于100%"},
        {"last share", true, "20", "70", "50", "100.5", "权益资产必须大于0且小于100%"},
    };
    for (const SGenerateCase& c : cases) {
        SCOPED_TRACE(c.title);
        SRig rig(c.knowsIndex);
        auto* target = qobject_cast<QComboBox*>(rig.W(2010));
        ASSERT_NE(target, nullptr);
        // The single entry is present and selected even when the host does not know the index;
        // that case fails only at generation.
        ASSERT_EQ(target->count(), 1);
        EXPECT_EQ(target->itemText(0).toStdString(), "上证指数");
        EXPECT_EQ(target->currentIndex(), 0);

        pagehost::TypeInto(rig.W(2086), c.positions);
        pagehost::TypeInto(rig.W(2003), c.e1);
        pagehost::TypeInto(rig.W(2005), c.e2);
        pagehost::TypeInto(rig.W(2088), c.e3);
        // Drops anything raised while typing, so the count below belongs to generation alone.
        rig.host.ClearBoxes();
        const bool ok = rig.Generate();
        EXPECT_EQ(ok, c.message == nullptr);
        if (c.message) {
            ASSERT_EQ(rig.host.Boxes().size(), 1u);
            EXPECT_EQ(rig.host.Boxes()[0], c.message);
        } else {
            EXPECT_TRUE(rig.host.Boxes().empty());
            // Generate() presets target to -1, so an index id of -1 would let the next comparison
            // pass without the page having written anything.
            ASSERT_NE(rig.host.IndexId(), -1);
            EXPECT_EQ(rig.target, rig.host.IndexId());
            EXPECT_FLOAT_EQ(rig.up, std::stof(c.e1));
            EXPECT_FLOAT_EQ(rig.mid, std::stof(c.e2));
            EXPECT_FLOAT_EQ(rig.down, std::stof(c.e3));
            EXPECT_EQ(rig.positions, static_cast<uint32_t>(std::stoul(c.positions)));
        }
    }
}

TEST_F(DlgSettingChangeTest, NoTargetSelectedStopsWithoutMessage)
{
    SRig rig;
    // -1 is Qt's value for no selection.
    qobject_cast<QComboBox*>(rig.W(2010))->setCurrentIndex(-1);
    EXPECT_FALSE(rig.Generate());
    EXPECT_TRUE(rig.host.Boxes().empty());
}

TEST_F(DlgSettingChangeTest, LeavingThePositionCountTellsTheMainDialog)
{
    SRig rig;
    pagehost::EnterAndLeave(rig.W(2086), "25", rig.W(2003));
    ASSERT_EQ(rig.owner.m_messages.size(), 1u);
    // Registering the same string yields the same message id, so the test needs no shared constant
    // with the page.
    EXPECT_EQ(rig.owner.m_messages[0].first, platform::RegisterWindowMessage("CWEditDone"));
    // The fixed page's test expects 0 here, so this value tells the two pages apart.
    EXPECT_EQ(rig.owner.m_messages[0].second, 1u);
    EXPECT_EQ(rig.page.GetPositionCount(), 25u);
}

TEST_F(DlgSettingChangeTest, RestoreShowsValuesAndKeepsAnUnknownTarget)
{
    SRig rig;
    // 999999 stands for an id the page's list does not hold. The selection must stay on entry 0,
    // and generation must then hand out the host's id, not the restored one.
    rig.page.SetSetting(40, 60, 20, 15, 999999);
    EXPECT_EQ(rig.Text(2003), "40");
    EXPECT_EQ(rig.Text(2005), "60");
    EXPECT_EQ(rig.Text(2088), "20");
    EXPECT_EQ(rig.Text(2086), "15");
    EXPECT_EQ(rig.Text(2089), "80");
    EXPECT_EQ(rig.Text(2090), "40");
    EXPECT_EQ(qobject_cast<QComboBox*>(rig.W(2010))->currentIndex(), 0);
    ASSERT_TRUE(rig.Generate());
    ASSERT_NE(rig.host.IndexId(), -1);
    EXPECT_EQ(rig.target, rig.host.IndexId());
}

// Compares one pixel with the exact grey, so a blended or shifted line counts as no line.
bool IsLine(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y) == QColor(160, 160, 160);
}

TEST_F(DlgSettingChangeTest, DecisionTableLinesAndPicture)
{
    for (int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        SRig rig(true, dpi);
        const QImage image = pagehost::Render(rig.page);
        const platform::CRect f = rig.page.GetDlgItemRect(2091);
        // The truncated third is multiplied later, so probes sit at 2 * w3. For a width of 200
        // that is 132, not the 133 of 200 * 2 / 3, and a one pixel line would be missed.
        const int w3 = f.Width() / 3;
        const int h3 = f.Height() / 3;
        // The state column spans the two upper rows; the bearish half splits
        // by the shorter average.
        EXPECT_TRUE(IsLine(image, f.left + w3 + w3 / 2, f.top + h3));
        EXPECT_FALSE(IsLine(image, f.left + w3 / 2, f.top + h3));
        EXPECT_TRUE(IsLine(image, f.left + w3 / 2, f.top + 2 * h3));
        // The 3 pixel offset keeps the probe off the horizontal line at the row's top edge, which
        // would otherwise pass for the vertical one.
        EXPECT_TRUE(IsLine(image, f.left + w3, f.top + 3));
        EXPECT_TRUE(IsLine(image, f.left + 2 * w3, f.top + h3 + 3));
        // No divider here: in the top row the second and third columns form one cell.
        EXPECT_FALSE(IsLine(image, f.left + 2 * w3, f.top + 3));
        pagehost::SaveScreenshot(rig.page, "varying_page_" + std::to_string(dpi) + "dpi");
    }
}

} // namespace
