// Direct reads of the terminal's day series.
#include "terminal/host/SeriesColumns.h"

#include "engine/CalendarRuns.h"
#include "engine/RowValueRuns.h"
#include "terminal/model/DayKline.h"

namespace terminal {

bool CSeriesColumns::DayColumns(host::IKlineChain* series, SDayColumns& out)
{
    const auto* kline = dynamic_cast<const CDayKline*>(series);
    if (kline == nullptr)
        return false;
    out.dates = kline->Dates();
    out.closes = kline->Closes();
    out.count = series->GetCount();
    out.reader = const_cast<CDayKline*>(kline);
    out.ascending = kline->Ascending();
    return true;
}

void CSeriesColumns::SameValueBars(host::IKlineChain* series, int32_t index, int32_t field,
                                   int32_t& from, int32_t& until)
{
    from = index;
    until = index + 1;
    if (const auto* kline = dynamic_cast<const CDayKline*>(series))
        kline->SameValueBars(index, field, from, until);
}

void CSeriesColumns::ReadRows(const SRowRead* reads, std::size_t count, const int32_t* fields,
                              int32_t n)
{
    // Each read goes through three dependent loads (the series, its report
    // starts, the report): each is asked for, for the whole batch, before
    // the next needs it.
    for (std::size_t i = 0; i < count; ++i)
        __builtin_prefetch(reads[i].reader);
    for (std::size_t i = 0; i < count; ++i)
        static_cast<const CDayKline*>(reads[i].reader)->FetchStarts(*reads[i].place);
    for (std::size_t i = 0; i < count; ++i)
        static_cast<const CDayKline*>(reads[i].reader)->FetchReport(reads[i].index, *reads[i].place);
    for (std::size_t i = 0; i < count; ++i) {
        const SRowRead& read = reads[i];
        static_cast<const CDayKline*>(read.reader)
            ->RowValues(read.index, fields, n, read.values, *read.from, *read.until, *read.place);
    }
}

std::shared_ptr<const SCalendarRuns> CSeriesColumns::CalendarRuns(host::IKlineChain* series,
                                                                  host::IKlineChain* calendar)
{
    const auto* kline = dynamic_cast<const CDayKline*>(series);
    const auto* days = dynamic_cast<const CDayKline*>(calendar);
    // A caller's copy goes with its Release: nothing kept for it.
    if (!kline || !days || kline->CallerOwned() || days->CallerOwned() || !kline->Ascending() ||
        !days->Ascending())
        return nullptr;
    return m_calendarRuns.Get(kline, {kline, days}, [kline, days] {
        return std::make_shared<const SCalendarRuns>(SCalendarRuns::Of(
            SDateArray{kline->Dates(), kline->Count()}, SDateArray{days->Dates(), days->Count()}));
    });
}

std::shared_ptr<const SRowValueRuns> CSeriesColumns::RowValueRuns(host::IKlineChain* series,
                                                                  const int32_t* fields, int32_t n)
{
    const auto* kline = dynamic_cast<const CDayKline*>(series);
    if (!kline || kline->CallerOwned() || n < 0 || n > kMaxValueIndicators ||
        !kline->ValuesFollowReports(fields, n))
        return nullptr;
    std::array<int32_t, 4> rows{n, 0, 0, 0};
    std::copy(fields, fields + n, rows.begin() + 1);
    return m_rowValueRuns.Get(kline, {kline, rows}, [kline, fields, n] {
        // Bar by bar as ReadRows reads them: each read tells the bars its
        // values hold for, and the next read starts after them.
        auto made = std::make_shared<SRowValueRuns>();
        int32_t place = 0;
        for (int32_t bar = 0; bar < kline->Count();) {
            SRowValueRun run{};
            kline->RowValues(bar, fields, n, run.values, run.from, run.until, place);
            run.from = bar;
            made->runs.push_back(run);
            bar = std::max(run.until, bar + 1);
        }
        return std::shared_ptr<const SRowValueRuns>(std::move(made));
    });
}

} // namespace terminal
