// Test doubles for the window tests: a Qt application, host goods with a
// day series, a goods directory, and a module-side day-data helper that
// counts every record it hands out and every record given back.
#pragma once

#include "host/IGoodsInfo.h"
#include "host/IMarketObjects.h"
#include "host/IPluginInterfaces.h"
#include "terminal/window/ChartSeries.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace windowtest {

// The application of the test program (offscreen platform), made by the
// program's main before any test runs.
inline QApplication& App()
{
    return *qApp;
}

// Bars with closes rising from start by step, open a little below, so that
// candles of both colours appear when step alternates.
inline terminal::SChartSeries MakeSeries(const std::string& code, const std::string& name,
                                         int32_t firstDate, int count, float start)
{
    // Dates and prices come from integer arithmetic alone, so the same arguments give the same
    // series in each run. A count of zero or less gives a series with code and name but no bars.
    terminal::SChartSeries s;
    s.fullCode = code;
    s.name = name;
    int32_t date = firstDate;
    for (int i = 0; i < count; ++i) {
        // The close is a sawtooth of seven bars on a slow drift of 0.2 a bar, so it also falls at
        // times. With start 10, bar 0 closes at 7.0, bar 6 at 14.2 and bar 7 drops back to 8.4.
        const float c = start + static_cast<float>(i % 7) - 3.0f + static_cast<float>(i) * 0.2f;
        const float o = (i % 2 == 0) ? c - 1.0f : c + 1.0f;
        // High and low lie half a point outside the body, which keeps low <= open, close <= high
        // for either candle colour. Volume cycles through 1000 to 2200 in steps of 300.
        s.Append(date, o, std::max(o, c) + 0.5f, std::min(o, c) - 0.5f, c,
                 1000.0f + static_cast<float>(i % 5) * 300.0f);
        // Calendar days are enough for the chart: yyyymmdd within a month.
        date = (date % 100 < 28) ? date + 1 : (date / 100 % 100 < 12 ? date / 100 * 100 + 101
                                                                    : (date / 10000 + 1) * 10000 + 101);
    }
    return s;
}

// Reads straight from the goods' series without copying it, so the goods must outlive the chain.
// It has to live on the heap, because Release deletes it.
class CFakeKline final : public host::IKlineChain {
public:
    CFakeKline(const terminal::SChartSeries& s, int* released) : m_s(s), m_released(released) {}
    int32_t GetCount() override { return static_cast<int32_t>(m_s.size()); }
    int32_t GetDate(int32_t i) override { return m_s.dates[static_cast<std::size_t>(i)]; }
    // The index is not checked and must lie in 0 to GetCount() - 1. An unknown field number gives
    // 0 rather than an error.
    float GetValue(int32_t i, int32_t field) override
    {
        const auto u = static_cast<std::size_t>(i);
        switch (field) {
        case 0: return m_s.open[u];
        case 1: return m_s.high[u];
        case 2: return m_s.low[u];
        case 3: return m_s.close[u];
        case 4: return m_s.volume[u];
        default: return 0.0f;
        }
    }
    // The count goes to the goods' counter, not to a member of the chain, so a test can still read
    // it after the object has deleted itself.
    void Release() override
    {
        ++*m_released;
        delete this;
    }
    int32_t IndexOfDate(int32_t) override { return -1; }

private:
    const terminal::SChartSeries& m_s;
    int* m_released;
};

// Comparing seriesAsked with seriesReleased shows whether chains were given back. An empty series
// raises only seriesAsked, since the caller then gets null and has nothing to release.
class CFakeGoods final : public host::IGoodsInfo {
public:
    explicit CFakeGoods(terminal::SChartSeries s) : m_s(std::move(s))
    {
        // The short code is the full code without its first four characters. A full code of
        // exactly four gives an empty one, and a shorter one makes substr throw. It is read from
        // m_s because the parameter has already been moved from.
        m_short = m_s.fullCode.substr(4);
    }
    const char* GetShortCode() override { return m_short.c_str(); }
    const char* GetName() override { return m_s.name.c_str(); } // ASCII names in tests
    host::IKlineChain* GetDayKline(int32_t, int32_t) override
    {
        ++seriesAsked;
        return m_s.empty() ? nullptr : new CFakeKline(m_s, &seriesReleased);
    }
    host::IGoodsNameHistory* GetNameHistory() override { return nullptr; }
    void ReleaseNameHistory(host::IGoodsNameHistory*) override {}
    int32_t GetDelistDate() override { return host::kNotDelisted; }
    uint32_t GetKey() override { return 1; }
    const char* GetFullCode() override { return m_s.fullCode.c_str(); }
    int32_t GetId() override { return 1; }

    int seriesAsked = 0;
    int seriesReleased = 0;

private:
    terminal::SChartSeries m_s;
    std::string m_short;
};

class CFakeGoodsDirectory final : public host::IGoodsDirectory {
public:
    // The returned reference stays good while more goods are added, since the map holds pointers
    // and the goods themselves do not move. Adding a second series with the same full code
    // destroys the first goods, and references to it with them.
    CFakeGoods& Add(terminal::SChartSeries s)
    {
        auto g = std::make_unique<CFakeGoods>(std::move(s));
        CFakeGoods& ref = *g;
        m_goods[ref.GetFullCode()] = std::move(g);
        return ref;
    }
    host::IGoodsInfo* FindGoods(const char* fullCode) override
    {
        auto it = m_goods.find(fullCode);
        return it == m_goods.end() ? nullptr : it->second.get();
    }

private:
    std::map<std::string, std::unique_ptr<CFakeGoods>> m_goods;
};

// Serves a stored series the way a module does: the whole series borrowed
// from the store, slices as owned copies. Every record is counted.
class CCountingHelper final : public host::IGoodsInfoExternalDataHelper {
public:
    // The columns are stored in field order: open, high, low, close, volume, and as the sixth the
    // turnover worked out as volume times close. Records point into these vectors, so they are not
    // changed after construction.
    explicit CCountingHelper(terminal::SChartSeries s) : m_s(std::move(s))
    {
        for (std::size_t i = 0; i < m_s.size(); ++i) {
            m_cols[0].push_back(m_s.open[i]);
            m_cols[1].push_back(m_s.high[i]);
            m_cols[2].push_back(m_s.low[i]);
            m_cols[3].push_back(m_s.close[i]);
            m_cols[4].push_back(m_s.volume[i]);
            m_cols[5].push_back(m_s.volume[i] * m_s.close[i]);
        }
    }
    ~CCountingHelper() { EXPECT_TRUE(m_live.empty()) << "records never given back"; }

    void* GetInterface(int32_t) override { return nullptr; }
    // The record borrows the store's arrays and is good only while the helper lives. On refusal
    // out is left untouched, so callers start with a null pointer. The refuse switch has no effect
    // here.
    int32_t GetData(const char* period, int32_t, int32_t, int32_t,
                    host::SExtKlineData** out) override
    {
        ++calls["GetData"];
        if (std::strcmp(period, "day") != 0 || m_s.empty())
            return 0;
        auto* rec = NewRecord(static_cast<int32_t>(m_s.size()), false);
        rec->pDates = m_s.dates.data();
        for (int f = 0; f < 6; ++f)
            rec->ppFields[f] = m_cols[f].data();
        *out = rec;
        return 1;
    }
    int32_t GetDataByRange(const char* period, int32_t a, int32_t b, int32_t c,
                           host::SExtKlineData** out, int32_t begin, int32_t end) override
    {
        // The whole series is fetched through GetData first, so one accepted range call also
        // raises that counter. A partial slice adds two to handedOut: the full record and the
        // copy.
        ++calls["GetDataByRange"];
        rangeBegin = begin;
        rangeEnd = end;
        if (refuse)
            return 0;
        // Dates are compared as unsigned, so an end of -1 becomes the largest value and means no
        // upper limit.
        if (static_cast<uint32_t>(begin) > static_cast<uint32_t>(end))
            return 0;
        host::SExtKlineData* full = nullptr;
        if (!GetData(period, a, b, c, &full)) {
            *out = nullptr;
            return 0;
        }
        // Trimming from both ends relies on ascending dates. For five days from the 1st to the 5th
        // and a range of the 2nd to the 3rd, s stops at 1 and t at 3, giving two bars.
        std::size_t s = 0, t = m_s.size();
        while (s < t && static_cast<uint32_t>(m_s.dates[s]) < static_cast<uint32_t>(begin))
            ++s;
        while (t > s && static_cast<uint32_t>(m_s.dates[t - 1]) > static_cast<uint32_t>(end))
            --t;
        return Slice(full, s, t, out);
    }
    void FreeData(host::SExtKlineData* rec) override
    {
        ++calls["FreeData"];
        if (!rec)
            return;
        EXPECT_EQ(m_live.erase(rec), 1u) << "record freed twice or not ours";
        ++freed;
        // Only slices own their arrays. Deleting those of a borrowed record would free the
        // vectors' memory. The columns go before ppFields because they are reached through it.
        if (rec->bOwned) {
            delete[] rec->pDates;
            for (int f = 0; f < rec->nFieldCount; ++f)
                delete[] static_cast<float*>(rec->ppFields[f]);
        }
        delete[] rec->ppFields;
        delete rec;
    }
    int32_t Reserved() override { return 0; }
    uint32_t GetMarketTag() override { return 0x58444941u; }
    int32_t GetDataLastN(const char* period, int32_t a, int32_t b, int32_t c,
                         host::SExtKlineData** out, int32_t end, int32_t k) override
    {
        ++calls["GetDataLastN"];
        lastNEnd = end;
        lastNCount = k;
        if (refuse || k == 0)
            return 0;
        host::SExtKlineData* full = nullptr;
        if (!GetData(period, a, b, c, &full)) {
            *out = nullptr;
            return 0;
        }
        std::size_t t = m_s.size();
        while (t > 0 && static_cast<uint32_t>(m_s.dates[t - 1]) > static_cast<uint32_t>(end))
            --t;
        // With ten bars up to the end date and k = 3, the slice starts at 7. A k larger than what
        // is there gives all of them, and so does a negative k, which turns into a huge unsigned
        // number.
        const std::size_t s = static_cast<std::size_t>(k) >= t ? 0 : t - static_cast<std::size_t>(k);
        return Slice(full, s, t, out);
    }
    int32_t GetDataRangeLastN(const char*, int32_t, int32_t, int32_t, host::SExtKlineData**,
                              int32_t, int32_t, int32_t) override
    {
        ++calls["GetDataRangeLastN"];
        return 0;
    }

    int handedOut = 0;
    int freed = 0;
    bool refuse = false;
    int32_t rangeBegin = 0, rangeEnd = 0; // of the last GetDataByRange
    int32_t lastNEnd = 0, lastNCount = 0; // of the last GetDataLastN
    std::map<std::string, int> calls;

private:
    // Enters the record in m_live, where it stays until FreeData takes it out. The column pointers
    // start as null and are filled by the caller.
    host::SExtKlineData* NewRecord(int32_t count, bool owned)
    {
        auto* rec = new host::SExtKlineData{};
        rec->nCount = count;
        rec->nFieldCount = 6;
        rec->ppFields = new void*[6]{};
        rec->bOwned = owned ? 1 : 0;
        m_live.insert(rec);
        ++handedOut;
        return rec;
    }
    // Takes over the full record: it is either passed on as the result or freed here, so callers
    // must not touch it afterwards. An empty range returns 0 without writing out.
    int32_t Slice(host::SExtKlineData* full, std::size_t s, std::size_t t,
                  host::SExtKlineData** out)
    {
        if (s == 0 && t == m_s.size()) {
            *out = full;
            return 1;
        }
        if (s >= t) {
            FreeData(full);
            return 0;
        }
        auto* rec = NewRecord(static_cast<int32_t>(t - s), true);
        rec->pDates = new int32_t[t - s];
        std::copy(m_s.dates.begin() + static_cast<std::ptrdiff_t>(s),
                  m_s.dates.begin() + static_cast<std::ptrdiff_t>(t), rec->pDates);
        for (int f = 0; f < 6; ++f) {
            auto* col = new float[t - s];
            std::copy(m_cols[f].begin() + static_cast<std::ptrdiff_t>(s),
                      m_cols[f].begin() + static_cast<std::ptrdiff_t>(t), col);
            rec->ppFields[f] = col;
        }
        FreeData(full);
        *out = rec;
        return 1;
    }

    terminal::SChartSeries m_s;
    std::vector<float> m_cols[6];
    std::set<host::SExtKlineData*> m_live;
};

} // namespace windowtest
