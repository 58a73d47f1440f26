// CDayKline: a goods' day series as the host hands it out. Values are read
// straight from column arrays, so reading a close is one bounds check and one
// load: no lock, no allocation. Series of market goods belong to their goods
// and live as long as the host; series of external goods are copies that the
// caller gives back with Release.
#pragma once

#include "host/IGoodsInfo.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace terminal {

class CHostGoods;

class CDayKline final : public host::IKlineChain {
public:
    // Borrows the columns of a market goods; indicator values come from goods.
    CDayKline(const int32_t* dates, std::array<const float*, 6> columns, int32_t count,
              const CHostGoods* goods);
    // Owns copies of an external goods' day data; no indicators.
    CDayKline(std::vector<int32_t> dates, std::array<std::vector<float>, 6> columns);

    int32_t GetCount() override { return m_count; }
    int32_t GetDate(int32_t index) override
    {
        return static_cast<uint32_t>(index) < static_cast<uint32_t>(m_count) ? m_dates[index] : 0;
    }
    float GetValue(int32_t index, int32_t field) override
    {
        if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(m_count))
            return 0.0f;
        if (static_cast<uint32_t>(field) < 6)
            return m_columns[static_cast<uint32_t>(field)][index];
        return IndicatorValue(index, field);
    }
    void Release() override;
    int32_t IndexOfDate(int32_t date) override;

    bool CallerOwned() const { return m_owned != nullptr; }

private:
    float IndicatorValue(int32_t index, int32_t id) const;

    struct SOwned {
        std::vector<int32_t> dates;
        std::array<std::vector<float>, 6> columns;
    };

    const int32_t* m_dates;
    std::array<const float*, 6> m_columns;
    int32_t m_count;
    const CHostGoods* m_goods;
    std::unique_ptr<SOwned> m_owned;
};

} // namespace terminal
