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

} // namespace terminal
