// CFinanceIndicators: the host's financial-indicator interface: the field
// dictionary, the argument registry and the registration of external goods
// whose day series a plug-in supplies.
#pragma once

#include "host/IFinance.h"
#include "terminal/host/ArgRegistry.h"
#include "terminal/model/FieldDictionary.h"

namespace terminal {

class CGoodsRegistry;

class CFinanceIndicators final : public host::IFinanceIndicators {
public:
    CFinanceIndicators() = default;

    host::IFieldDictionary* GetFieldDictionary() override { return &m_dictionary; }
    host::IArgRegistry* GetArgRegistry() override { return &m_registry; }
    int32_t RegisterDataSource(const char* code, const char* name,
                               host::IGoodsInfoExternalDataHelper* helper) override;

    // The goods registry that receives external goods; set once by the host.
    void SetGoods(CGoodsRegistry* goods) { m_goods = goods; }
    CFieldDictionary& Dictionary() { return m_dictionary; }
    CArgRegistry& Registry() { return m_registry; }

    // Releases the providers, drops added indicators and cuts external goods
    // off their helpers: the plug-in that supplied them is going away.
    void DetachPlugin();

private:
    CFieldDictionary m_dictionary;
    CArgRegistry m_registry; // after the dictionary: providers remove their args on release
    CGoodsRegistry* m_goods = nullptr;
};

} // namespace terminal
