// The market's corporate actions for the module.
#include "terminal/host/CorporateActionService.h"

#include "terminal/model/HostGoods.h"

namespace terminal {

int32_t CCorporateActionService::GetActions(host::IGoodsInfo* goods,
                                            const host::SCorporateActionItem** out)
{
    const auto* hostGoods = dynamic_cast<const CHostGoods*>(goods);
    const SGoods* own = hostGoods && !hostGoods->IsExternal() ? &hostGoods->Goods() : nullptr;
    const std::vector<host::SCorporateActionItem>* items = nullptr;
    if (own && !own->actions.empty()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto [at, made] = m_items.try_emplace(own);
        if (made)
            for (const SCorporateAction& a : own->actions)
                at->second.push_back({a.exDate, a.payDate, a.cashPerShare, a.bonusPerShare,
                                      a.transferPerShare, a.rightsPerShare, a.rightsPrice});
        items = &at->second;
    }
    if (out)
        *out = items ? items->data() : nullptr;
    return items ? static_cast<int32_t>(items->size()) : 0;
}

} // namespace terminal
