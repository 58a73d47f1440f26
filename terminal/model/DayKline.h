// CDayKline: a goods' day series as the host hands it out. Values are read
// straight from column arrays, so reading a close is one bounds check and one
// load: no lock, no allocation. Series of market goods belong to their goods
// and live as long as the host; series of external goods are copies that the
// caller gives back with Release.
#pragma once

#include "host/IGoodsInfo.h"
#include "terminal/model/Market.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace terminal {

class CHostGoods;

class CDayKline final : public host::IKlineChain {
public:
    // Borrows the columns of a market goods; indicator values come from goods.
    // starts (ascending bars) and reports, when given, let stored indicators
    // be read here without going through goods.
    CDayKline(const int32_t* dates, std::array<const float*, 6> columns, int32_t count,
              const CHostGoods* goods, const SReportStart* starts = nullptr,
              int32_t startCount = 0, const SReport* reports = nullptr);
    // Owns copies of an external goods' day data; no indicators.
    CDayKline(std::vector<int32_t> dates, std::array<std::vector<float>, 6> columns);

    int32_t GetCount() override { return m_count; }
    int32_t Count() const { return m_count; }
    int32_t GetDate(int32_t index) override
    {
        return static_cast<uint32_t>(index) < static_cast<uint32_t>(m_count) ? m_dates[index] : 0;
    }
    float GetValue(int32_t index, int32_t field) override;
    void Release() override;
    int32_t IndexOfDate(int32_t date) override;

    bool CallerOwned() const { return m_owned != nullptr; }

    // Whether the dates strictly increase; worked out on the first call and
    // kept, so that every reader of a shared series asks it once.
    bool Ascending() const;
    // The date and close arrays of the series' bars.
    const int32_t* Dates() const { return m_dates; }
    const float* Closes() const { return m_columns[host::kFieldClose]; }
    const float* Amounts() const { return m_columns[host::kFieldAmount]; }
    // The bars [from, until) around bar index (in range) over which
    // GetValue(., field) gives what it gives at index: the bars of one
    // report for a stored indicator that does not follow the close, else
    // index alone.
    void SameValueBars(int32_t index, int32_t field, int32_t& from, int32_t& until) const;
    // GetValue of fields[0..n) at index, and the bars over which all of them
    // read the same (SameValueBars of each, met). place is the caller's own
    // hint of the report start last read (0 at first), so that readers on
    // several threads share no written memory.
    void RowValues(int32_t index, const int32_t* fields, int32_t n, float* values, int32_t& from,
                   int32_t& until, int32_t& place) const;
    // Whether each of fields[0..n) (n > 0) reads one value over the bars of
    // a report: stored indicators that do not follow the close.
    bool ValuesFollowReports(const int32_t* fields, int32_t n) const;
    // Ask the memory for what RowValues reads: the report starts around
    // place, and the report of bar index.
    void FetchStarts(int32_t place) const;
    void FetchReport(int32_t index, int32_t& place) const;

    // The served value of stored indicator pos of report, on a bar closing
    // at close: the per-share entries are turned into ratios of the close.
    // The close is read only for those: it lies on a page of its own.
    static float StoredValue(const SReport& report, int pos, const float& close);
    // The last of starts at or before bar index; -1 before the first.
    static int32_t StartAt(const SReportStart* starts, int32_t count, int32_t index);

private:
    // The report start of bar index (-1 before the first), trying the one
    // last used first; ReportOfBar: its report (-1 none).
    int32_t StartOfBar(int32_t index);
    // The same from the caller's hint place (updated), writing nothing here.
    int32_t StartFrom(int32_t index, int32_t& place) const;
    int32_t ReportOfBar(int32_t index);

    float IndicatorValue(int32_t index, int32_t id) const;
    // What GetValue reads without a report: 0 out of range, a column, or
    // the goods' own indicator.
    float PlainValue(int32_t index, int32_t field) const;

    struct SOwned {
        std::vector<int32_t> dates;
        std::array<std::vector<float>, 6> columns;
    };

    const int32_t* m_dates;
    std::array<const float*, 6> m_columns;
    int32_t m_count;
    const CHostGoods* m_goods;
    const SReportStart* m_starts = nullptr;
    int32_t m_startCount = 0;
    // The start the last read fell in: reads go bar after bar, and one
    // report holds for many bars. Any thread may set it; it is checked
    // against the starts before use, so it only saves the search.
    std::atomic<int32_t> m_lastStart{0};
    mutable std::once_flag m_ascendingOnce; // Ascending() is worked out once
    mutable bool m_ascending = false;
    const SReport* m_reports = nullptr;
    std::unique_ptr<SOwned> m_owned;
};

} // namespace terminal
