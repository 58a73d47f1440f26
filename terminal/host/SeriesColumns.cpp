// Direct reads of the terminal's day series.
#include "terminal/host/SeriesColumns.h"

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
        static_cast<const CDayKline*>(reads[i].reader)->FetchStarts();
    for (std::size_t i = 0; i < count; ++i)
        static_cast<CDayKline*>(reads[i].reader)->FetchReport(reads[i].index);
    for (std::size_t i = 0; i < count; ++i) {
        const SRowRead& read = reads[i];
        static_cast<CDayKline*>(read.reader)->RowValues(read.index, fields, n, read.values, *read.from,
                                                        *read.until);
    }
}

} // namespace terminal
