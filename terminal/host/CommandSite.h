// CCommandSite: a host command site (menu 3100 or toolbar 100) that keeps
// the items a module adds; CCommandContext: what an item is run with.
#pragma once

#include "host/IHostRoot.h"

namespace terminal {

class CTerminalHost;

class CCommandSite final : public host::ICommandSite {
public:
    CCommandSite(CTerminalHost& host, int32_t siteId) : m_host(host), m_siteId(siteId) {}
    // Takes any item with a handler.
    int32_t AddItem(host::SCommandRecord record, host::ICommandItemProvider* handler) override;

private:
    CTerminalHost& m_host;
    int32_t m_siteId;
};

class CCommandContext final : public host::ICommandContext {
public:
    explicit CCommandContext(int32_t action) : m_action(action) {}
    int32_t GetAction() override { return m_action; }

private:
    int32_t m_action;
};

} // namespace terminal
