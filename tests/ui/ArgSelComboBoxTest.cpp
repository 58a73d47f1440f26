// The indicator list: entries fed from the host's field dictionary in the
// fixed order, ids as item values, selection by id, and the inner list's
// place inside the control.
#include "ui/ArgSelComboBox.h"

#include "tests/fixincome/PageTestHost.h"

#include <QComboBox>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using pagetest::CPageHost;

class ArgSelComboBoxTest : public ::testing::Test {
protected:
    void SetUp() override { pagetest::App(); }

    // A control over the host's dictionary, as the equity page makes it.
    CArgSelComboBox* MakeControl(CPageHost& host, pagetest::COwner& owner, host::IFinanceIndicators* finance,
                                 const platform::CRect& rect = platform::CRect(10, 10, 170, 34))
    {
        EXPECT_TRUE(owner.Create());
        auto* control = new CArgSelComboBox(finance);
        (void)host;
        EXPECT_TRUE(control->Create(res::kWsVisible | res::kWsChild, rect, &owner, 999));
        return control;
    }

    static std::vector<std::string> Entries(const CArgSelComboBox& control)
    {
        std::vector<std::string> names;
        platform::CComboBox* list = control.GetList();
        for (int i = 0; list && i < list->GetCount(); ++i)
            names.push_back(list->GetLBText(i));
        return names;
    }
};

struct SDictionaryCase {
    const char* title;
    std::vector<std::string> unknown; // names the host does not know
};

TEST_F(ArgSelComboBoxTest, ListsTheKnownNamesInOrderWithTheirIds)
{
    const SDictionaryCase cases[] = {
        {"all 23 with the module's indicator", {}},
        {"no price-earnings ratio", {"市盈率"}},
        {"module's indicator not registered", {"应收账款占主营收入"}},
        {"two gaps", {"净资产收益率", "流通股本"}},
    };
    for (const SDictionaryCase& c : cases) {
        SCOPED_TRACE(c.title);
        CPageHost host("/tmp/");
        for (const std::string& name : c.unknown)
            host.m_finance.m_dictionary.m_names.erase(name);
        pagetest::COwner owner;
        CArgSelComboBox* control = MakeControl(host, owner, &host.m_finance);

        std::vector<std::string> expected;
        for (const std::string& name : pagetest::AllIndicatorNames()) {
            if (std::find(c.unknown.begin(), c.unknown.end(), name) == c.unknown.end())
                expected.push_back(name);
        }
        EXPECT_EQ(Entries(*control), expected);
        platform::CComboBox* list = control->GetList();
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->GetCount(); ++i) {
            EXPECT_EQ(static_cast<int32_t>(list->GetItemData(i)),
                      host.m_finance.m_dictionary.m_names.at(list->GetLBText(i)));
        }
        control->DestroyWindow();
    }
}

TEST_F(ArgSelComboBoxTest, PriceToBookFollowsRevenueWhenPriceEarningsIsUnknown)
{
    CPageHost host("/tmp/");
    host.m_finance.m_dictionary.m_names.erase("市盈率");
    pagetest::COwner owner;
    CArgSelComboBox* control = MakeControl(host, owner, &host.m_finance);
    const std::vector<std::string> names = Entries(*control);
    ASSERT_EQ(names.size(), 22u);
    const auto revenue = std::find(names.begin(), names.end(), "主营业务收入");
    ASSERT_NE(revenue, names.end());
    EXPECT_EQ(*(revenue + 1), "市净率");
    control->DestroyWindow();
}

TEST_F(ArgSelComboBoxTest, SelectionByIdAndWhatItHandsOut)
{
    CPageHost host("/tmp/");
    pagetest::COwner owner;
    CArgSelComboBox* control = MakeControl(host, owner, &host.m_finance);

    int32_t id = -5;
    std::string name;
    EXPECT_FALSE(control->GetSelection(id, name)) << "nothing is preselected";

    const int32_t pbId = host.m_finance.m_dictionary.m_names.at("市净率");
    control->SelectById(pbId);
    ASSERT_TRUE(control->GetSelection(id, name));
    EXPECT_EQ(id, pbId);
    EXPECT_EQ(name, common::Utf8ToGbk("市净率")) << "names go out in the host's code page";

    control->SelectById(424242);
    ASSERT_TRUE(control->GetSelection(id, name));
    EXPECT_EQ(id, pbId) << "an id no entry carries keeps the selection";
    control->DestroyWindow();
}

TEST_F(ArgSelComboBoxTest, WithoutDictionaryTheListIsEmpty)
{
    CPageHost host("/tmp/");
    pagetest::COwner owner;
    CArgSelComboBox* control = MakeControl(host, owner, nullptr);
    EXPECT_TRUE(Entries(*control).empty());
    int32_t id = 0;
    std::string name;
    EXPECT_FALSE(control->GetSelection(id, name));
    control->DestroyWindow();
}

struct SBandCase {
    int dpi;
    int band; // white band above the inner list, px
};

TEST_F(ArgSelComboBoxTest, InnerListLeavesAScaledBandAtTheTop)
{
    for (const SBandCase& c : {SBandCase{96, 2}, SBandCase{144, 3}, SBandCase{120, 2}}) {
        SCOPED_TRACE(c.dpi);
        CPageHost host("/tmp/", c.dpi);
        pagetest::COwner owner;
        CArgSelComboBox* control = MakeControl(host, owner, &host.m_finance);
        QWidget* inner = pagetest::WidgetOf(*control)->findChild<QWidget*>(
            QString::number(CArgSelComboBox::kInnerListId));
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(inner->geometry(), QRect(0, c.band, 160, 24 - c.band));
        control->DestroyWindow();
    }
}

} // namespace
