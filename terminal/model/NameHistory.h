// CNameHistory: the names a stock carried, newest first, as GBK records.
#pragma once

#include "host/IGoodsInfo.h"
#include "terminal/model/Market.h"

#include <vector>

namespace terminal {

class CNameHistory final : public host::IGoodsNameHistory {
public:
    explicit CNameHistory(const std::vector<SNameChange>& changes);

    int32_t GetCount() override { return static_cast<int32_t>(m_items.size()); }
    const host::SNameHistoryItem* GetAt(int32_t index) override;

private:
    std::vector<host::SNameHistoryItem> m_items;
};

} // namespace terminal
