// The derived indicator: its arithmetic per report period, its refusals,
// names, ids and its entry in the host's field dictionary.
#include "finarg/FinRawArg.h"
#include "host/HostTypes.h"
#include "tests/support/FixtureHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

constexpr int32_t kReceivablesId = 11;
constexpr int32_t kRevenueId = 12;

// Series fed by hand: the test fills the input columns by field id, and Calculate writes into
// m_output, where the test reads the results. The flags make it report itself invalid or withhold
// its output buffer.
class CSeries : public host::ICalcSeries {
public:
    int32_t IsValid() override { return m_valid; }
    int32_t GetCount() override { return static_cast<int32_t>(m_output.size()); }
    float* GetOutput(int32_t id) override
    {
        m_outputIds.push_back(id);
        return m_hasOutput ? m_output.data() : nullptr;
    }
    double GetValue(int32_t index, int32_t fieldId) override
    {
        // An unknown field id creates an empty column and at() then throws, so a calculation that
        // reads the wrong field or runs past the end fails loudly instead of reading zeros.
        return m_values[fieldId].at(static_cast<std::size_t>(index));
    }
    int32_t m_valid = 1;
    bool m_hasOutput = true;
    std::vector<float> m_output;
    std::vector<int32_t> m_outputIds;
    std::map<int32_t, std::vector<double>> m_values;
};

class FinArgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_finance.m_dictionary.m_names[kFinArgReceivables] = kReceivablesId;
        m_finance.m_dictionary.m_names[kFinArgRevenue] = kRevenueId;
        // The constructor registers the argument with the dictionary, and the object is freed
        // through Release, not delete.
        m_raw = new CFinRawArg(&m_finance);
    }
    void TearDown() override
    {
        if (m_raw)
            m_raw->Release();
    }
    void SetSeries(std::vector<double> receivables, std::vector<double> revenue)
    {
        // The 7.0 is a marker: it tells an output that was left alone from one that was zeroed or
        // computed.
        m_series.m_output.assign(receivables.size(), 7.0f);
        m_series.m_values[kReceivablesId] = std::move(receivables);
        m_series.m_values[kRevenueId] = std::move(revenue);
    }
    int32_t Id() const { return m_raw->m_arg.m_nId; }

    fixture::CFinance m_finance;
    CFinRawArg* m_raw = nullptr;
    CSeries m_series;
};

TEST_F(FinArgTest, ConstructionAddsAndDestructionRemovesTheArgument)
{
    ASSERT_EQ(m_finance.m_dictionary.m_added.size(), 1u);
    EXPECT_EQ(m_finance.m_dictionary.m_added.begin()->first, Id());
    EXPECT_EQ(m_finance.m_dictionary.m_added.begin()->second, &m_raw->m_arg);
    // The id is copied first because Release destroys the object here. Clearing m_raw afterwards
    // keeps TearDown from releasing it a second time.
    const int32_t id = Id();
    m_raw->Release();
    m_raw = nullptr;
    EXPECT_TRUE(m_finance.m_dictionary.m_added.empty());
    ASSERT_EQ(m_finance.m_dictionary.m_removed.size(), 1u);
    EXPECT_EQ(m_finance.m_dictionary.m_removed[0], id);
}

struct SRatioCase {
    const char* name;
    double receivables;
    double revenue;
    float expected;
};

class RatioTest : public FinArgTest, public ::testing::WithParamInterface<SRatioCase> {};

TEST_P(RatioTest, DividesWhereRevenueIsNotNearZero)
{
    const SRatioCase& c = GetParam();
    // The second entry, 1 / 4, is the same in each case and shows that a zeroed first entry does
    // not stop the rest, and that position 0 does not limit the calculation to one entry.
    SetSeries({c.receivables, 1.0}, {c.revenue, 4.0});
    ASSERT_EQ(m_raw->m_arg.Calculate(&m_series, 0, 0, Id()), 0);
    EXPECT_EQ(m_series.m_output[0], c.expected);
    EXPECT_EQ(m_series.m_output[1], 0.25f); // every entry is computed
}

INSTANTIATE_TEST_SUITE_P(
    Values, RatioTest,
    ::testing::Values(SRatioCase{"quarter", 50, 200, 0.25f},
                      SRatioCase{"zero_revenue", 50, 0, 0.0f},
                      SRatioCase{"tiny_revenue", 50, 0.00005, 0.0f},
                      SRatioCase{"at_threshold", 1, 0.0001, 0.0f},
                      SRatioCase{"small_negative_revenue", 1, -0.0002, -5000.0f},
                      SRatioCase{"double_then_narrowed", 1, 3, static_cast<float>(1.0 / 3.0)}),
    [](const auto& info) { return std::string(info.param.name); });

struct SRefusalCase {
    const char* name;
    int setup; // what is wrong
    bool outputZeroed;
};

class RefusalTest : public FinArgTest, public ::testing::WithParamInterface<SRefusalCase> {};

// Each refusal returns 101; what differs is the output. Failures found before the fields are
// looked up leave it untouched, while a field name missing from the dictionary leaves it zeroed.
// The names are erased after construction, so they must be looked up during Calculate.
TEST_P(RefusalTest, RefusesAndLeavesOutputAsSpecified)
{
    const SRefusalCase& c = GetParam();
    SetSeries({1, 2, 3}, {1, 1, 1});
    host::ICalcSeries* series = &m_series;
    int32_t id = Id();
    int32_t position = 1;
    switch (c.setup) {
    case 0: series = nullptr; break;
    case 1: m_series.m_valid = 0; break;
    case 2: id = Id() + 1; break;
    case 3: position = 3; break;
    case 4: position = -1; break;
    // With no entries the loop over the output checks nothing; for this case the return code is
    // the whole test.
    case 5: SetSeries({}, {}); break;
    case 6: m_series.m_hasOutput = false; break;
    case 7: m_finance.m_dictionary.m_names.erase(kFinArgRevenue); break;
    case 8: m_finance.m_dictionary.m_names.erase(kFinArgReceivables); break;
    case 9: m_raw->m_arg.m_pOwner = nullptr; break;
    }
    EXPECT_EQ(m_raw->m_arg.Calculate(series, 0, position, id), 101);
    const float expected = c.outputZeroed ? 0.0f : 7.0f;
    for (float v : m_series.m_output)
        EXPECT_EQ(v, expected);
    // Case 9 cleared the owner; it is put back before TearDown releases the object.
    m_raw->m_arg.m_pOwner = m_raw;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    ::testing::Values(SRefusalCase{"no_series", 0, false}, SRefusalCase{"invalid_series", 1, false},
                      SRefusalCase{"other_id", 2, false}, SRefusalCase{"position_past_end", 3, false},
                      SRefusalCase{"negative_position", 4, false},
                      SRefusalCase{"empty_series", 5, false}, SRefusalCase{"no_output", 6, false},
                      SRefusalCase{"unknown_revenue", 7, true},
                      SRefusalCase{"unknown_receivables", 8, true},
                      SRefusalCase{"no_owner", 9, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FinArgTest, NamesCodeAndIds)
{
    EXPECT_EQ(m_raw->FindName(kFinArgName), 0);
    EXPECT_EQ(m_raw->FindName(kFinArgRevenue), -1);
    EXPECT_EQ(m_raw->FindName(""), -1);
    EXPECT_EQ(m_raw->FindName(nullptr), -1);
    EXPECT_STREQ(m_raw->GetCode(), "YSZKR");

    // The marker -7 shows that a refused GetArgId leaves the caller's variable alone. Index 1 is
    // refused because there is one argument, and "YSZKR" because the lookup takes names, not the
    // code.
    int32_t out = -7;
    EXPECT_EQ(m_raw->GetArgId(0, 0, &out, kFinArgName), 0);
    EXPECT_EQ(out, Id());
    out = -7;
    EXPECT_EQ(m_raw->GetArgId(0, 1, &out, kFinArgName), 101);
    EXPECT_EQ(m_raw->GetArgId(0, 0, &out, "YSZKR"), 101);
    EXPECT_EQ(out, -7);

    EXPECT_EQ(m_raw->GetArg(0, 0), static_cast<host::IArg*>(&m_raw->m_arg));
    EXPECT_EQ(m_raw->GetArg(0, 1), nullptr);
    EXPECT_EQ(m_raw->m_arg.GetId(0), Id());
    EXPECT_EQ(m_raw->m_arg.GetId(1), -1);

    char buffer[512];
    std::memset(buffer, 'x', sizeof(buffer));
    // For a foreign id GetName must not write at all, not even a terminator, so the fill byte
    // survives.
    m_raw->m_arg.GetName(Id() + 1, buffer);
    EXPECT_EQ(buffer[0], 'x');
    m_raw->m_arg.GetName(Id(), buffer);
    EXPECT_STREQ(buffer, kFinArgName);

    const void* list = nullptr;
    m_raw->GetNameList(&list);
    EXPECT_EQ(list, &m_raw->m_lstNames);
}

TEST_F(FinArgTest, NameLookupIgnoresAsciiCaseOnly)
{
    // Added after the built-in name, so it gets index 1. The two bytes in the middle form one GBK
    // character, and the letters on both sides of it must still match in either case.
    m_raw->m_lstNames.push_back("Ratio\xD3\xA6x");
    EXPECT_EQ(m_raw->FindName("rATIO\xD3\xA6X"), 1);
    // A GBK character whose trail byte is a letter is not case-folded.
    m_raw->m_lstNames.push_back("\x81\x41");
    // 0x41 and 0x61 are "A" and "a" as single bytes, but here they are trail bytes of two
    // different characters. Folding byte by byte would wrongly find index 2.
    EXPECT_EQ(m_raw->FindName("\x81\x61"), -1);
    EXPECT_EQ(m_raw->FindName("\x81\x41"), 2);
}

TEST_F(FinArgTest, InterfaceLookup)
{
    // Both objects answer to id 0 with their own interface; beyond that 120 belongs to the raw
    // argument and 117 to the argument, and each returns null for the other's id.
    EXPECT_EQ(m_raw->GetInterface(0), static_cast<host::IRawArg*>(m_raw));
    EXPECT_EQ(m_raw->GetInterface(120), static_cast<host::IRawArg*>(m_raw));
    EXPECT_EQ(m_raw->GetInterface(117), nullptr);
    EXPECT_EQ(m_raw->m_arg.GetInterface(117), static_cast<host::IArg*>(&m_raw->m_arg));
    EXPECT_EQ(m_raw->m_arg.GetInterface(0), static_cast<host::IArg*>(&m_raw->m_arg));
    EXPECT_EQ(m_raw->m_arg.GetInterface(120), nullptr);
    EXPECT_EQ(m_raw->m_arg.Reserved3(), 1);
    int32_t out = 9;
    m_raw->Reserved2(&out);
    EXPECT_EQ(out, 0);
}

} // namespace
