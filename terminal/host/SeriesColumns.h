// CSeriesColumns: the engine's direct reads of the terminal's day series,
// which keep their dates, closes and report starts in arrays, and the runs of
// the market's series along a calendar, made once for every engine of the
// host (the workers of a sweep each run their own engine).
#pragma once

#include "engine/EngineHost.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace terminal {

class CSeriesColumns final : public ISeriesColumns {
public:
    // Series of other hosts have no arrays here: false, and just index.
    bool DayColumns(host::IKlineChain* series, SDayColumns& out) override;
    void SameValueBars(host::IKlineChain* series, int32_t index, int32_t field, int32_t& from,
                       int32_t& until) override;
    void ReadRows(const SRowRead* reads, std::size_t count, const int32_t* fields,
                  int32_t n) override;
    // Kept for the market's own series, which live as long as the host.
    std::shared_ptr<const SCalendarRuns> CalendarRuns(host::IKlineChain* series,
                                                      host::IKlineChain* calendar) override;
    // For the market's own series whose fields are all stored indicators
    // that do not follow the close.
    std::shared_ptr<const SRowValueRuns> RowValueRuns(host::IKlineChain* series,
                                                      const int32_t* fields, int32_t n) override;

private:
    // What was made for a series so far, by key, in stripes by series so
    // that the engines of a sweep, asking for every series at once, seldom
    // wait for each other. Made outside the lock: engines that ask for the
    // same at once each make it rather than wait, and the first one kept
    // serves later.
    template <class Key, class Value>
    class CStripedCache {
    public:
        template <class Make>
        std::shared_ptr<const Value> Get(const void* series, const Key& key, Make make)
        {
            SStripe& stripe = m_stripes[(reinterpret_cast<std::uintptr_t>(series) >> 6) % m_stripes.size()];
            {
                std::lock_guard lock(stripe.mutex);
                auto found = stripe.made.find(key);
                if (found != stripe.made.end())
                    return found->second;
            }
            std::shared_ptr<const Value> made = make();
            std::lock_guard lock(stripe.mutex);
            return stripe.made.emplace(key, std::move(made)).first->second;
        }

    private:
        struct SStripe {
            std::mutex mutex; // guards made, not the making of its entries
            std::map<Key, std::shared_ptr<const Value>> made;
        };
        std::array<SStripe, 64> m_stripes;
    };

    // By series and calendar.
    CStripedCache<std::pair<const void*, const void*>, SCalendarRuns> m_calendarRuns;
    // By series and rows: their count and fields.
    CStripedCache<std::pair<const void*, std::array<int32_t, 4>>, SRowValueRuns> m_rowValueRuns;
};

} // namespace terminal
