// CSeriesColumns: the engine's direct reads of the terminal's day series,
// which keep their dates, closes and report starts in arrays, and the runs of
// the market's series along a calendar, made once for every engine of the
// host (the workers of a sweep each run their own engine).
#pragma once

#include "engine/EngineHost.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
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
    // The runs made so far, in stripes by series so that the engines of a
    // sweep, asking for every series at once, seldom wait for each other.
    struct SStripe {
        std::mutex mutex; // guards runs, not the making of its entries
        std::map<std::pair<const void*, const void*>, std::shared_ptr<const SCalendarRuns>> runs;
    };
    std::array<SStripe, 64> m_stripes;
    // The same for the rows' value runs, by series and fields.
    using SValueKey = std::tuple<const void*, int32_t, int32_t, int32_t, int32_t>;
    struct SValueStripe {
        std::mutex mutex;
        std::map<SValueKey, std::shared_ptr<const SRowValueRuns>> runs;
    };
    std::array<SValueStripe, 64> m_valueStripes;
};

} // namespace terminal
