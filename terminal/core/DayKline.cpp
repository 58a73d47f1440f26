// Day series lookups: position of a date and indicator values.
#include "terminal/core/DayKline.h"

#include "terminal/core/HostGoods.h"

#include <algorithm>

namespace terminal {

// The arrays must outlive this object. m_owned stays null, which makes Release a no-op.
CDayKline::CDayKline(const int32_t* dates, std::array<const float*, 6> columns, int32_t count,
                     const CHostGoods* goods)
    : m_dates(dates), m_columns(columns), m_count(count), m_goods(goods)
{
}

CDayKline::CDayKline(std::vector<int32_t> dates, std::array<std::vector<float>, 6> columns)
    : m_owned(std::make_unique<SOwned>())
{
    m_owned->dates = std::move(dates);
    m_owned->columns = std::move(columns);
    m_count = static_cast<int32_t>(m_owned->dates.size());
    m_dates = m_owned->dates.data();
    for (std::size_t f = 0; f < 6; ++f) {
        // Gives every column one value per date, padding with zeros, so GetValue's single bounds
        // check covers all six. It must precede data(), as resizing may move the storage.
        m_owned->columns[f].resize(m_owned->dates.size(), 0.0f);
        m_columns[f] = m_owned->columns[f].data();
    }
    m_goods = nullptr;
}

void CDayKline::Release()
{
    // An owning series must come from new and is gone after this call.
    if (m_owned)
        delete this;
}

int32_t CDayKline::IndexOfDate(int32_t date)
{
    // Dates compare as unsigned numbers, as the module compares them.
    const auto* begin = reinterpret_cast<const uint32_t*>(m_dates);
    // Finds the last day on or before date, given ascending dates: among 20240102 and 20240104,
    // 20240103 gives 0 and 20240101 gives -1.
    const auto* pos = std::upper_bound(begin, begin + m_count, static_cast<uint32_t>(date));
    return static_cast<int32_t>(pos - begin) - 1;
}

float CDayKline::IndicatorValue(int32_t index, int32_t id) const
{
    return m_goods != nullptr ? m_goods->IndicatorAt(index, id) : 0.0f;
}

} // namespace terminal
