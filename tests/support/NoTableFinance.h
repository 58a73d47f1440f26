// CNoTableFinance: the host's financial indicators without the indicator
// table. The terminal's host always has one; runs that must meet a host
// without it see the real service through this.
#pragma once

#include "host/IFinance.h"

namespace enginetest {

class CNoTableFinance final : public host::IFinanceIndicators {
public:
    explicit CNoTableFinance(host::IFinanceIndicators* inner) : m_inner(inner) {}
    host::IFieldDictionary* GetFieldDictionary() override { return nullptr; }
    host::IArgRegistry* GetArgRegistry() override { return m_inner->GetArgRegistry(); }
    int32_t RegisterDataSource(const char* code, const char* name,
                               host::IGoodsInfoExternalDataHelper* helper) override
    {
        return m_inner->RegisterDataSource(code, name, helper);
    }

private:
    host::IFinanceIndicators* m_inner;
};

} // namespace enginetest
