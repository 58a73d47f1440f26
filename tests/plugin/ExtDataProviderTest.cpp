// The custom index served to the host as day data: the period check, the
// whole series borrowed from the store, the date- and count-bounded slices
// as owned copies, reloading after a new file, and the market tag.
#include "host/IPluginInterfaces.h"
#include "index/YieldItem.h"
#include "plugin/HostPointers.h"
#include "plugin/VeltrumObj.h"
#include "tests/support/FixtureHost.h"
#include "tests/support/HostPointerScope.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// The record is packed: its fields are read by value, never bound by reference.
template <typename T>
T Val(T value)
{
    return value;
}

class ProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = m_temp.Path();
        std::filesystem::create_directories(m_dir / "Quantor" / "External");
        m_root = std::make_unique<fixture::CRoot>(m_dir.string() + "/");
        m_obj = std::make_unique<CVeltrumObj>();
        ASSERT_EQ(m_obj->Initialise(m_root.get()), 1);
        WriteDays({20240102, 20240103, 20240104, 20240105});
        m_helper = m_obj.get();
    }
    void TearDown() override
    {
        m_obj.reset();
        plugin::Host().reload = nullptr;
    }
    void WriteDays(const std::vector<int32_t>& dates)
    {
        std::vector<SYieldItem> items;
        for (std::size_t i = 0; i < dates.size(); ++i) {
            const float v = 1000.0f + 10.0f * static_cast<float>(i);
            items.push_back({dates[i], 0, 1.0, 2.0, v, v + 1, v + 2, v + 3});
        }
        std::ofstream out(m_dir / "Quantor" / "External" / "AtvIdx900001.dat",
                          std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(items.data()),
                  static_cast<std::streamsize>(items.size() * sizeof(SYieldItem)));
    }
    static std::vector<int32_t> Dates(const host::SExtKlineData* d)
    {
        return std::vector<int32_t>(d->pDates, d->pDates + d->nCount);
    }

    testsupport::CTempFolder m_temp{"provider"};
    std::filesystem::path m_dir;
    CHostPointerScope m_pointers{SModuleHost{}};
    std::unique_ptr<fixture::CRoot> m_root;
    std::unique_ptr<CVeltrumObj> m_obj;
    host::IGoodsInfoExternalDataHelper* m_helper = nullptr;
};

TEST_F(ProviderTest, WholeSeriesIsBorrowedFromTheStoreInFieldOrder)
{
    host::SExtKlineData* d = nullptr;
    ASSERT_EQ(m_helper->GetData("day", 7, 8, 9, &d), 1);
    EXPECT_EQ(Val(d->nCount), 4);
    EXPECT_EQ(Val(d->nFieldCount), 6);
    EXPECT_EQ(Val(d->nReserved), 0);
    EXPECT_EQ(Val(d->bOwned), 0);
    EXPECT_EQ(Val(d->pDates), m_obj->TEST_IndexData().GetDates());
    const float* open = static_cast<const float*>(d->ppFields[0]);
    const float* high = static_cast<const float*>(d->ppFields[1]);
    const float* low = static_cast<const float*>(d->ppFields[2]);
    const float* close = static_cast<const float*>(d->ppFields[3]);
    EXPECT_EQ(open[1], 1010.0f);
    EXPECT_EQ(high[1], 1011.0f);
    EXPECT_EQ(low[1], 1012.0f);
    EXPECT_EQ(close[1], 1013.0f);
    EXPECT_EQ(static_cast<const float*>(d->ppFields[4])[1], 0.0f);
    EXPECT_EQ(static_cast<const float*>(d->ppFields[5])[1], 0.0f);
    int32_t* dates = d->pDates;
    m_helper->FreeData(d);
    // Freeing a borrowed record leaves the store intact.
    ASSERT_EQ(m_helper->GetData("DAY", 0, 0, 0, &d), 1);
    EXPECT_EQ(Val(d->pDates), dates);
    EXPECT_EQ(d->pDates[3], 20240105);
    m_helper->FreeData(d);
}

TEST_F(ProviderTest, OtherPeriodsAndEmptyStoreLeaveOutUntouched)
{
    auto* sentinel = reinterpret_cast<host::SExtKlineData*>(0x1);
    for (const char* period : {"week", "min5", "da", "days", ""}) {
        host::SExtKlineData* d = sentinel;
        EXPECT_EQ(m_helper->GetData(period, 0, 0, 0, &d), 0) << period;
        EXPECT_EQ(d, sentinel);
    }
    WriteDays({});
    m_obj->RequestReload();
    host::SExtKlineData* d = sentinel;
    EXPECT_EQ(m_helper->GetData("day", 0, 0, 0, &d), 0);
    EXPECT_EQ(d, sentinel);
    // A slice operation whose inner GetData fails sets out to null.
    EXPECT_EQ(m_helper->GetDataByRange("day", 0, 0, 0, &d, 20240101, 20240110), 0);
    EXPECT_EQ(d, nullptr);
}

TEST_F(ProviderTest, ReloadFlagPicksUpANewFile)
{
    host::SExtKlineData* d = nullptr;
    ASSERT_EQ(m_helper->GetData("day", 0, 0, 0, &d), 1);
    m_helper->FreeData(d);
    WriteDays({20240102, 20240103});
    ASSERT_EQ(m_helper->GetData("day", 0, 0, 0, &d), 1);
    EXPECT_EQ(Val(d->nCount), 4); // not asked to reload yet
    m_helper->FreeData(d);
    m_obj->RequestReload();
    ASSERT_EQ(m_helper->GetData("day", 0, 0, 0, &d), 1);
    EXPECT_EQ(Val(d->nCount), 2);
    EXPECT_EQ(m_obj->TEST_ReloadFlag(), 0);
    m_helper->FreeData(d);
}

enum class EOp { Range, LastN, RangeLastN };

struct SSliceCase {
    const char* name;
    EOp op;
    int32_t begin;
    int32_t end;
    int32_t count;
    int32_t result;
    std::vector<int32_t> dates; // expected when result is 1
    int32_t owned;
};

class SliceTest : public ProviderTest, public ::testing::WithParamInterface<SSliceCase> {};

TEST_P(SliceTest, GivesTheRequestedDays)
{
    const SSliceCase& c = GetParam();
    auto* sentinel = reinterpret_cast<host::SExtKlineData*>(0x1);
    host::SExtKlineData* d = sentinel;
    int32_t r = 0;
    switch (c.op) {
    case EOp::Range: r = m_helper->GetDataByRange("day", 0, 0, 0, &d, c.begin, c.end); break;
    case EOp::LastN: r = m_helper->GetDataLastN("day", 0, 0, 0, &d, c.end, c.count); break;
    case EOp::RangeLastN:
        r = m_helper->GetDataRangeLastN("day", 0, 0, 0, &d, c.begin, c.end, c.count);
        break;
    }
    ASSERT_EQ(r, c.result);
    if (r == 0) {
        EXPECT_EQ(d, sentinel); // out is not touched on refusal or empty slice
        return;
    }
    EXPECT_EQ(Dates(d), c.dates);
    EXPECT_EQ(Val(d->bOwned), c.owned);
    EXPECT_EQ(Val(d->nFieldCount), 6);
    EXPECT_EQ(Val(d->nReserved), 0);
    if (c.owned) {
        EXPECT_NE(Val(d->pDates), m_obj->TEST_IndexData().GetDates());
        // The copies carry the values of the same days.
        const float* close = static_cast<const float*>(d->ppFields[3]);
        for (int32_t i = 0; i < d->nCount; ++i) {
            const int32_t pos = d->pDates[i] - 20240102;
            EXPECT_EQ(close[i], 1003.0f + 10.0f * static_cast<float>(pos));
        }
    }
    m_helper->FreeData(d);
}

INSTANTIATE_TEST_SUITE_P(
    FourDays, SliceTest,
    ::testing::Values(
        SSliceCase{"range_inner", EOp::Range, 20240103, 20240104, 0, 1, {20240103, 20240104}, 1},
        SSliceCase{"range_whole", EOp::Range, 20240101, 20240110, 0, 1,
                   {20240102, 20240103, 20240104, 20240105}, 0},
        SSliceCase{"range_after", EOp::Range, 20240106, 20240110, 0, 0, {}, 0},
        SSliceCase{"range_reversed", EOp::Range, 20240104, 20240103, 0, 0, {}, 0},
        SSliceCase{"range_between_days", EOp::Range, 20240101, 20240103, 0, 1,
                   {20240102, 20240103}, 1},
        SSliceCase{"lastn_two", EOp::LastN, 0, 20240104, 2, 1, {20240103, 20240104}, 1},
        SSliceCase{"lastn_whole", EOp::LastN, 0, 20240110, 10, 1,
                   {20240102, 20240103, 20240104, 20240105}, 0},
        SSliceCase{"lastn_before", EOp::LastN, 0, 20240101, 3, 0, {}, 0},
        SSliceCase{"lastn_tail", EOp::LastN, 0, 20240110, 2, 1, {20240104, 20240105}, 1},
        SSliceCase{"lastn_zero", EOp::LastN, 0, 20240110, 0, 0, {}, 0},
        SSliceCase{"lastn_negative", EOp::LastN, 0, 20240110, -1, 0, {}, 0},
        SSliceCase{"lastn_most_negative", EOp::LastN, 0, 20240110, INT32_MIN, 0, {}, 0},
        SSliceCase{"rangelastn_whole", EOp::RangeLastN, 20240101, 20240110, 1, 1,
                   {20240102, 20240103, 20240104, 20240105}, 0},
        SSliceCase{"rangelastn_one", EOp::RangeLastN, 20240103, 20240104, 1, 1, {20240104}, 1},
        SSliceCase{"rangelastn_reversed", EOp::RangeLastN, 20240105, 20240103, 2, 0, {}, 0},
        // The begin date does not bound the slice: the last k days up to the end.
        SSliceCase{"rangelastn_ignores_begin", EOp::RangeLastN, 20240104, 20240105, 3, 1,
                   {20240103, 20240104, 20240105}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProviderTest, DatesCompareUnsigned)
{
    host::SExtKlineData* d = nullptr;
    // A negative begin is a huge unsigned date: after every end date.
    EXPECT_EQ(m_helper->GetDataByRange("day", 0, 0, 0, &d, -1, 20240110), 0);
    // A negative end is after every day of the series: the whole series.
    ASSERT_EQ(m_helper->GetDataByRange("day", 0, 0, 0, &d, 20240101, -1), 1);
    EXPECT_EQ(Val(d->bOwned), 0);
    m_helper->FreeData(d);
}

TEST_F(ProviderTest, MarketTagAndTheInertOperation)
{
    const uint32_t tag = m_helper->GetMarketTag();
    char text[5] = {};
    std::memcpy(text, &tag, 4);
    EXPECT_STREQ(text, "AIDX");
    EXPECT_EQ(m_helper->Reserved(), 0);
    m_helper->FreeData(nullptr);
}

} // namespace
