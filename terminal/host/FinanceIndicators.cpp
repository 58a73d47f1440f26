// Data-source registration and plug-in detachment.
#include "terminal/host/FinanceIndicators.h"

#include "terminal/host/GoodsRegistry.h"

namespace terminal {

// Forwards a plug-in's data source to the goods registry, and undoes everything a plug-in added
// when it goes away.
int32_t CFinanceIndicators::RegisterDataSource(const char* code, const char* name,
                                               host::IGoodsInfoExternalDataHelper* helper)
{
    if (m_goods == nullptr || code == nullptr || helper == nullptr)
        return 0;
    return m_goods->RegisterExternal(code, name != nullptr ? name : "", helper) ? 1 : 0;
}

void CFinanceIndicators::DetachPlugin()
{
    // Providers go first, because they remove their own arguments from the dictionary during
    // release; clearing then drops whatever is left.
    m_registry.ReleaseAll();
    m_dictionary.ClearAddedArgs();
    if (m_goods != nullptr)
        m_goods->DetachHelpers();
}

} // namespace terminal
