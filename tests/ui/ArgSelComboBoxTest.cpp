// The indicator list: entries fed from the host's field dictionary in the
// fixed order, ids as item values, selection by id, and the inner list's
// place inside the control.
#include "ui/ArgSelComboBox.h"

#include "tests/support/PageHost.h"

#include <QComboBox>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using pagehost::CPageHost;

// The terminal's dictionary knows every stored indicator; a host that lacks
// some of them is seen through this, which answers them as unknown.
class CHidingDictionary final : public host::IFieldDictionary {
public:
    // Names arrive in UTF-8 but are looked up in GBK, so they are converted once here. The inner
    // dictionary is not owned and must outlive this object.
    CHidingDictionary(host::IFieldDictionary* inner, const std::vector<std::string>& hidden)
        : m_inner(inner)
    {
        for (const std::string& name : hidden)
            m_hidden.push_back(common::Utf8ToGbk(name));
    }
    int32_t AddArg(host::IArg* arg) override { return m_inner->AddArg(arg); }
    void RemoveArg(int32_t id) override { m_inner->RemoveArg(id); }
    int32_t IdOfName(const char* name, int32_t* id) override
    {
        // The comparison is by content, byte for byte in GBK. A hidden name returns 0 and leaves
        // the id as it was, without asking the inner dictionary.
        if (std::find(m_hidden.begin(), m_hidden.end(), name) != m_hidden.end())
            return 0;
        return m_inner->IdOfName(name, id);
    }

private:
    host::IFieldDictionary* m_inner;
    std::vector<std::string> m_hidden; // GBK
};

// Replaces only the dictionary and passes the other calls to the real object. The dictionary
// handed out is a member, so whoever keeps its pointer needs this object to stay alive.
class CHidingFinance final : public host::IFinanceIndicators {
public:
    CHidingFinance(host::IFinanceIndicators* inner, const std::vector<std::string>& hidden)
        : m_inner(inner), m_dictionary(inner->GetFieldDictionary(), hidden)
    {
    }
    host::IFieldDictionary* GetFieldDictionary() override { return &m_dictionary; }
    host::IArgRegistry* GetArgRegistry() override { return m_inner->GetArgRegistry(); }
    int32_t RegisterDataSource(const char* code, const char* name,
                               host::IGoodsInfoExternalDataHelper* helper) override
    {
        return m_inner->RegisterDataSource(code, name, helper);
    }

private:
    host::IFinanceIndicators* m_inner;
    CHidingDictionary m_dictionary;
};

pagehost::SPageHostOptions AtDpi(int dpi)
{
    pagehost::SPageHostOptions options;
    options.dpi = dpi;
    return options;
}

class ArgSelComboBoxTest : public ::testing::Test {
protected:
    void SetUp() override { pagehost::App(); }

    // A control over the host's dictionary, as the equity page makes it.
    CArgSelComboBox* MakeControl(pagehost::COwner& owner, host::IFinanceIndicators* finance,
                                 const platform::CRect& rect = platform::CRect(10, 10, 170, 34))
    {
        // EXPECT is used because an ASSERT cannot return from a function that gives back a value.
        // The default rectangle is 160 by 24 pixels, which the band test counts on. Callers end
        // the control with DestroyWindow.
        EXPECT_TRUE(owner.Create());
        auto* control = new CArgSelComboBox(finance);
        EXPECT_TRUE(control->Create(res::kWsVisible | res::kWsChild, rect, &owner, 999));
        return control;
    }

    // Gives the texts in list order, in the UTF-8 of the literals they are compared with. A
    // control without a list gives an empty vector.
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
    bool moduleIndicator; // the module's indicator added to the dictionary
    std::vector<std::string> unknown; // stored names the host does not know
};

TEST_F(ArgSelComboBoxTest, ListsTheKnownNamesInOrderWithTheirIds)
{
    // The cases cover a complete list, one name missing, the module's own indicator missing, and
    // two names missing at once, so a gap must close up without shifting the ids of later entries.
    const SDictionaryCase cases[] = {
        {"all 23 with the module's indicator", true, {}},
        {"no price-earnings ratio", true, {"市盈率"}},
        {"module's indicator not registered", false, {}},
        {"two gaps", true, {"净资产收益率", "流通股本"}},
    };
    for (const SDictionaryCase& c : cases) {
        SCOPED_TRACE(c.title);
        pagehost::SPageHostOptions options;
        options.moduleIndicator = c.moduleIndicator;
        CPageHost host(options);
        // Declared after the host it wraps and before the owner of the control, so destruction
        // runs owner, wrapper, host and no layer outlives the one it uses.
        CHidingFinance finance(host.Finance(), c.unknown);
        pagehost::COwner owner;
        CArgSelComboBox* control = MakeControl(owner, &finance);

        std::vector<std::string> expected;
        for (const std::string& name : pagehost::AllIndicatorNames()) {
            const bool hidden = std::find(c.unknown.begin(), c.unknown.end(), name) != c.unknown.end();
            // The receivables name is the module's indicator. It is expected only when the case
            // adds it to the dictionary, while the other names depend on the hidden list alone.
            if (!hidden && (c.moduleIndicator || name != "应收账款占主营收入"))
                expected.push_back(name);
        }
        EXPECT_EQ(Entries(*control), expected);
        platform::CComboBox* list = control->GetList();
        ASSERT_NE(list, nullptr);
        // Matching texts do not prove matching ids, so each item value is checked against the
        // host's own dictionary, which hides nothing. The -1 check stops an unknown name from
        // passing as an id.
        for (int i = 0; i < list->GetCount(); ++i) {
            const int32_t id = host.IdOf(list->GetLBText(i));
            ASSERT_NE(id, -1) << list->GetLBText(i);
            EXPECT_EQ(static_cast<int32_t>(list->GetItemData(i)), id);
        }
        control->DestroyWindow();
    }
}

TEST_F(ArgSelComboBoxTest, PriceToBookFollowsRevenueWhenPriceEarningsIsUnknown)
{
    CPageHost host;
    CHidingFinance finance(host.Finance(), {"市盈率"});
    pagehost::COwner owner;
    CArgSelComboBox* control = MakeControl(owner, &finance);
    const std::vector<std::string> names = Entries(*control);
    // One name hidden out of 23 leaves 22. The entry after revenue must then be price-to-book,
    // with no blank left for the hidden one.
    ASSERT_EQ(names.size(), 22u);
    const auto revenue = std::find(names.begin(), names.end(), "主营业务收入");
    ASSERT_NE(revenue, names.end());
    EXPECT_EQ(*(revenue + 1), "市净率");
    control->DestroyWindow();
}

TEST_F(ArgSelComboBoxTest, SelectionByIdAndWhatItHandsOut)
{
    CPageHost host;
    pagehost::COwner owner;
    CArgSelComboBox* control = MakeControl(owner, host.Finance());

    // A value no entry is expected to carry. The call must return false on a fresh control, which
    // shows that filling the list selects nothing.
    int32_t id = -5;
    std::string name;
    EXPECT_FALSE(control->GetSelection(id, name)) << "nothing is preselected";

    const int32_t pbId = host.IdOf("市净率");
    ASSERT_NE(pbId, -1);
    control->SelectById(pbId);
    ASSERT_TRUE(control->GetSelection(id, name));
    EXPECT_EQ(id, pbId);
    EXPECT_EQ(name, common::Utf8ToGbk("市净率")) << "names go out in the host's code page";

    // The selection must survive an unknown id: the call still succeeds and gives the id chosen
    // before, not an empty selection.
    control->SelectById(424242);
    ASSERT_TRUE(control->GetSelection(id, name));
    EXPECT_EQ(id, pbId) << "an id no entry carries keeps the selection";
    control->DestroyWindow();
}

TEST_F(ArgSelComboBoxTest, WithoutDictionaryTheListIsEmpty)
{
    CPageHost host;
    pagehost::COwner owner;
    // Passing null for the finance object must still give a working control, with an empty list
    // and no selection, rather than a failed creation.
    CArgSelComboBox* control = MakeControl(owner, nullptr);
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
    // At 144 DPI two pixels become three. At 120 they would be 2.5, and the expected 2 pins
    // rounding down.
    for (const SBandCase& c : {SBandCase{96, 2}, SBandCase{144, 3}, SBandCase{120, 2}}) {
        SCOPED_TRACE(c.dpi);
        CPageHost host(AtDpi(c.dpi));
        pagehost::COwner owner;
        CArgSelComboBox* control = MakeControl(owner, host.Finance());
        // The inner list is found by its Qt object name, which is the control id written as a
        // decimal number.
        QWidget* inner = pagehost::WidgetOf(*control)->findChild<QWidget*>(
            QString::number(CArgSelComboBox::kInnerListId));
        ASSERT_NE(inner, nullptr);
        // The control's rectangle is given in pixels and is the same at each DPI, so only the band
        // changes. At 144 the list starts at 3 and is 21 high, still ending at the control's lower
        // edge.
        EXPECT_EQ(inner->geometry(), QRect(0, c.band, 160, 24 - c.band));
        control->DestroyWindow();
    }
}

} // namespace
