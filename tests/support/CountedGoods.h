// CCountedGoods: a goods of the terminal's host seen through a counter. The
// host's series of market goods live as long as the host and every market
// goods has one, so tests that count series requests and releases, or need
// a goods the host has no series for, put this in front of a real goods
// (the host's name history needs no release either, so that is counted too).
#pragma once

#include "host/IGoodsInfo.h"

#include <functional>

namespace enginetest {

class CCountedSeries final : public host::IKlineChain {
public:
    explicit CCountedSeries(host::IKlineChain* inner) : m_inner(inner) {}
    int32_t GetCount() override { return m_inner->GetCount(); }
    int32_t GetDate(int32_t index) override
    {
        if (onGetDate)
            onGetDate(index);
        return m_inner->GetDate(index);
    }
    float GetValue(int32_t index, int32_t field) override
    {
        if (onGetValue)
            onGetValue(index, field);
        return m_inner->GetValue(index, field);
    }
    void Release() override { ++releases; }
    int32_t IndexOfDate(int32_t date) override { return m_inner->IndexOfDate(date); }
    int releases = 0;
    // Called on every read (a test's hook into a running day loop).
    std::function<void(int32_t index)> onGetDate;
    std::function<void(int32_t index, int32_t field)> onGetValue;

private:
    host::IKlineChain* m_inner;
};

class CCountedGoods final : public host::IGoodsInfo {
public:
    // withSeries false: the host has no series for it.
    CCountedGoods(host::IGoodsInfo& inner, bool withSeries)
        : m_inner(inner), m_series(inner.GetDayKline(0, -1)), m_withSeries(withSeries)
    {
    }
    const char* GetShortCode() override { return m_inner.GetShortCode(); }
    const char* GetName() override { return m_inner.GetName(); }
    host::IKlineChain* GetDayKline(int32_t, int32_t) override
    {
        ++seriesRequests;
        return m_withSeries ? &m_series : nullptr;
    }
    host::IGoodsNameHistory* GetNameHistory() override { return m_inner.GetNameHistory(); }
    void ReleaseNameHistory(host::IGoodsNameHistory* h) override
    {
        ++nameHistoryReleases;
        m_inner.ReleaseNameHistory(h);
    }
    int32_t GetDelistDate() override { return m_inner.GetDelistDate(); }
    uint32_t GetKey() override { return m_inner.GetKey(); }
    const char* GetFullCode() override { return m_inner.GetFullCode(); }
    int32_t GetId() override { return m_inner.GetId(); }

    CCountedSeries& Series() { return m_series; }
    int seriesRequests = 0;
    int nameHistoryReleases = 0;

private:
    host::IGoodsInfo& m_inner;
    CCountedSeries m_series;
    bool m_withSeries;
};

} // namespace enginetest
