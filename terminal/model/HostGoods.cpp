// Goods objects: texts, series creation and indicator values per bar.
#include "terminal/model/HostGoods.h"

#include "common/Text.h"
#include "terminal/model/FieldDictionary.h"

#include <cstring>

namespace terminal {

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
    m_ownedGoods = std::move(goods);
    m_helper.store(helper);
}

host::IKlineChain* CHostGoods::GetDayKline(int32_t, int32_t)
{
    return IsExternal() ? ExternalKline() : MarketKline();
}

CDayKline* CHostGoods::MarketKline()
{
    std::call_once(m_klineOnce, [this] {
        const SDayBars& bars = m_goods->bars;
        const auto& reports = m_goods->reports;
        std::size_t next = 0;
        int32_t current = -1;
        for (std::size_t i = 0; i < bars.size(); ++i) {
            const int32_t before = current;
            while (next < reports.size() &&
                   static_cast<uint32_t>(reports[next].publishDate) <=
                       static_cast<uint32_t>(bars.dates[i]))
                current = static_cast<int32_t>(next++);
            if (current != before)
                m_reportStarts.push_back({static_cast<int32_t>(i), current});
        }
        m_reportStarts.shrink_to_fit();
        m_barCount = static_cast<int32_t>(bars.size());
        m_kline.emplace(
            bars.dates.data(),
            std::array<const float*, 6>{bars.open.data(), bars.high.data(), bars.low.data(),
                                        bars.close.data(), bars.volume.data(),
                                        bars.amount.data()},
            static_cast<int32_t>(bars.size()), this, m_reportStarts.data(),
            static_cast<int32_t>(m_reportStarts.size()), reports.data());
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
    const int32_t count = data->nCount > 0 ? data->nCount : 0;
    std::vector<int32_t> dates;
    std::array<std::vector<float>, 6> columns;
    if (count > 0 && data->pDates != nullptr) {
        dates.assign(data->pDates, data->pDates + count);
        const int fields = std::min<int>(data->nFieldCount, 6);
        for (int f = 0; f < fields; ++f) {
            columns[static_cast<std::size_t>(f)].assign(static_cast<std::size_t>(count), 0.0f);
            if (data->ppFields != nullptr && data->ppFields[f] != nullptr)
                std::memcpy(columns[static_cast<std::size_t>(f)].data(), data->ppFields[f],
                            static_cast<std::size_t>(count) * sizeof(float));
        }
    }
    helper->FreeData(data);
    return new CDayKline(std::move(dates), std::move(columns));
}

float CHostGoods::IndicatorAt(int32_t index, int32_t id) const
{
    if (index < 0 || index >= m_barCount)
        return 0.0f;
    const int32_t start = CDayKline::StartAt(m_reportStarts.data(),
                                             static_cast<int32_t>(m_reportStarts.size()), index);
    if (start < 0)
        return 0.0f;
    const int32_t report = m_reportStarts[static_cast<std::size_t>(start)].report;
    if (CFieldDictionary::IsStoredIndicator(id)) {
        return CDayKline::StoredValue(m_goods->reports[static_cast<std::size_t>(report)],
                                      id - kFirstIndicatorId,
                                      m_goods->bars.close[static_cast<std::size_t>(index)]);
    }
    const std::vector<float>* column = AddedColumn(id);
    return column != nullptr ? (*column)[static_cast<std::size_t>(report)] : 0.0f;
}

const std::vector<float>* CHostGoods::AddedColumn(int32_t id) const
{
    if (!m_dictionary.HasAddedArg(id))
        return nullptr;
    std::lock_guard lock(m_addedMutex);
    auto it = m_addedColumns.find(id);
    if (it == m_addedColumns.end()) {
        std::vector<float> column;
        if (!m_dictionary.ComputeAdded(id, m_goods->reports, column))
            return nullptr;
        it = m_addedColumns.emplace(id, std::move(column)).first;
    }
    return &it->second;
}

} // namespace terminal
