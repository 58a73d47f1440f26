// CCorporateActionService: the corporate actions of the market's stocks as
// the module reads them (host/ICorporateActions.h), copied from each goods'
// actions the first time it is asked for and kept while the market lasts.
#pragma once

#include "host/ICorporateActions.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace terminal {

struct SGoods;

class CCorporateActionService final : public host::ICorporateActionService {
public:
    // Null and 0 for goods that are not the market's own (a module's
    // external goods) or have no actions.
    int32_t GetActions(host::IGoodsInfo* goods, const host::SCorporateActionItem** out) override;

private:
    std::mutex m_mutex; // guards m_items; a copy once made never moves
    std::unordered_map<const SGoods*, std::vector<host::SCorporateActionItem>> m_items;
};

} // namespace terminal
