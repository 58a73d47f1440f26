// CBoardGroup: one group of the host's board tree (a folder of boards).
#pragma once

#include "host/IMarketObjects.h"

#include <string>

namespace terminal {

class CBoardGroup final : public host::IBoardGroup {
public:
    CBoardGroup(std::string nameGbk, CBoardGroup* parent)
        : m_nameGbk(std::move(nameGbk)), m_parent(parent)
    {
    }

    const char* GetName() override { return m_nameGbk.c_str(); }
    host::IBoardGroup* GetParent() override { return m_parent; }

private:
    std::string m_nameGbk;
    CBoardGroup* m_parent;
};

} // namespace terminal
