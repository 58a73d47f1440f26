// Goods objects: texts, series creation and indicator values per bar.
#include "terminal/model/HostGoods.h"

#include "common/Text.h"
#include "terminal/model/FieldDictionary.h"

#include <cstring>

namespace terminal {

// Serves one goods to the host from one of two sources. A goods of the market builds its day
// series once, on first request, and records in m_columns what that series reads; IndicatorAt
// works from the same columns, so it gives 0 until the series has been made. An external goods
// leaves m_columns empty and asks its helper for a new series on each request. Values of added
// indicators are computed per report through the dictionary and cached by id.
CHostGoods::CHostGoods(const SGoods& goods, int32_t id, const CFieldDictionary& dictionary)
    : m_goods(&goods), m_id(id), m_dictionary(dictionary)
{
    m_shortCodeGbk = common::Utf8ToGbk(goods.shortCode);
    m_nameGbk = common::Utf8ToGbk(goods.name);
    m_fullCodeGbk = common::Utf8ToGbk(goods.fullCode());
    if (goods.kind == EGoodsKind::Stock)
        m_nameHistory = std::make_unique<CNameHistory>(goods.nameHistory);
}

CHostGoods::CHostGoods(std::unique_ptr<SGoods> goods, int32_t id,
                       const CFieldDictionary& dictionary,
                       host::IGoodsInfoExternalDataHelper* helper)
    : CHostGoods(*goods, id, dictionary)
{
    // Moving the pointer leaves the object at its address, so m_goods, set by the delegated
    // constructor, stays valid.
    m_ownedGoods = std::move(goods);
    m_helper.store(helper);
}

host::IKlineChain* CHostGoods::GetDayKline(int32_t, int32_t)
{
    return IsExternal() ? ExternalKline() : MarketKline();
}

CDayKline* CHostGoods::MarketKline()
{
    // Concurrent first callers wait here until columns, starts and series are all in place.
    std::call_once(m_klineOnce, [this] {
        SGoodsColumns columns = m_goods->Columns();
        if (columns.starts == nullptr) {
            FindReportStarts(columns, m_ownStarts);
            m_ownStarts.shrink_to_fit();
            // Taken only after shrink_to_fit, which may reallocate; m_ownStarts must not change
            // from here on.
            columns.starts = m_ownStarts.data();
            columns.startCount = static_cast<int32_t>(m_ownStarts.size());
        }
        m_columns = columns;
        m_kline.emplace(columns.dates, columns.fields, columns.count, this, columns.starts,
                        columns.startCount, columns.reports);
    });
    return &*m_kline;
}

CDayKline* CHostGoods::ExternalKline()
{
    host::IGoodsInfoExternalDataHelper* helper = m_helper.load();
    if (helper == nullptr)
        return nullptr;
    host::SExtKlineData* data = nullptr;
    // Asked afresh each time, so a series the plug-in reloaded is seen.
    if (helper->GetData("day", 0, 0, 0, &data) == 0 || data == nullptr)
        return nullptr;
    // A negative count is treated as an empty series.
    const int32_t count = data->nCount > 0 ? data->nCount : 0;
    std::vector<int32_t> dates;
    std::array<std::vector<float>, 6> columns;
    if (count > 0 && data->pDates != nullptr) {
        dates.assign(data->pDates, data->pDates + count);
        const int fields = std::min<int>(data->nFieldCount, 6);
        for (int f = 0; f < fields; ++f) {
            // A null column becomes zeros, while columns the plug-in does not count stay empty:
            // with nFieldCount 4, columns 4 and 5 have no elements.
            columns[static_cast<std::size_t>(f)].assign(static_cast<std::size_t>(count), 0.0f);
            if (data->ppFields != nullptr && data->ppFields[f] != nullptr)
                std::memcpy(columns[static_cast<std::size_t>(f)].data(), data->ppFields[f],
                            static_cast<std::size_t>(count) * sizeof(float));
        }
    }
    // Everything needed has been copied by now, so the series does not depend on the plug-in's
    // buffers.
    helper->FreeData(data);
    return new CDayKline(std::move(dates), std::move(columns));
}

float CHostGoods::IndicatorAt(int32_t index, int32_t id) const
{
    if (index < 0 || index >= m_columns.count)
        return 0.0f;
    const int32_t start = CDayKline::StartAt(m_columns.starts, m_columns.startCount, index);
    if (start < 0)
        return 0.0f;
    // start is a position in starts, not a report number: with starts {3,0} and {7,2}, bar 8 falls
    // under entry 1 and uses report 2.
    const int32_t report = m_columns.starts[start].report;
    if (CFieldDictionary::IsStoredIndicator(id)) {
        return CDayKline::StoredValue(m_columns.reports[report], id - kFirstIndicatorId,
                                      m_columns.fields[host::kFieldClose][index]);
    }
    const std::vector<float>* column = AddedColumn(id);
    return column != nullptr ? (*column)[static_cast<std::size_t>(report)] : 0.0f;
}

const std::vector<float>* CHostGoods::AddedColumn(int32_t id) const
{
    // Checked before the cache, so a removed indicator is no longer served from a column computed
    // earlier.
    if (!m_dictionary.HasAddedArg(id))
        return nullptr;
    std::lock_guard lock(m_addedMutex);
    auto it = m_addedColumns.find(id);
    if (it == m_addedColumns.end()) {
        std::vector<float> column;
        if (!m_dictionary.ComputeAdded(id, m_goods->Reports(), column))
            return nullptr;
        it = m_addedColumns.emplace(id, std::move(column)).first;
    }
    // Stays valid after the lock is released: map nodes do not move on insertion and entries are
    // not erased.
    return &it->second;
}

} // namespace terminal
