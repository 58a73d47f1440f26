// The corporate actions of the goods a run holds, from the host's optional
// service (host/ICorporateActions.h), asked once per goods like its series.
#include "engine/CalcEngine.h"

std::span<const host::SCorporateActionItem> CCalcEngine::ActionsOf(host::IGoodsInfo* goods)
{
    if (!goods || !m_host.actions)
        return {};
    auto found = m_actions.find(goods);
    if (found == m_actions.end()) {
        const host::SCorporateActionItem* items = nullptr;
        const int32_t count = m_host.actions->GetActions(goods, &items);
        std::span<const host::SCorporateActionItem> actions;
        if (items && count > 0)
            actions = {items, static_cast<std::size_t>(count)};
        found = m_actions.emplace(goods, actions).first;
    }
    return found->second;
}
