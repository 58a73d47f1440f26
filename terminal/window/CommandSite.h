// CCommandSite: one of the host's command sites (the menu, 3100, or the
// toolbar, 100) as the window offers it to a module: it keeps the items a
// module adds and tells the window, which shows them and runs them.
#pragma once

#include "host/IHostRoot.h"
#include "host/IPluginInterfaces.h"

#include <functional>
#include <string>
#include <vector>

namespace terminal {

struct SCommandItem {
    int32_t siteId = 0;
    host::SCommandRecord record{};
    host::ICommandItemProvider* handler = nullptr; // module-owned
    std::string text;                              // UTF-8, from the record
};

class CCommandSite final : public host::ICommandSite {
public:
    using Listener = std::function<void(const SCommandItem&)>;

    explicit CCommandSite(int32_t siteId) : m_siteId(siteId) {}

    // Called for every item added from then on.
    void SetListener(Listener listener) { m_listener = std::move(listener); }

    int32_t AddItem(host::SCommandRecord record, host::ICommandItemProvider* handler) override;

    int32_t SiteId() const { return m_siteId; }
    const std::vector<SCommandItem>& Items() const { return m_items; }

private:
    int32_t m_siteId;
    std::vector<SCommandItem> m_items;
    Listener m_listener;
};

// The context handed to Execute when the user runs an item.
class CRunCommandContext final : public host::ICommandContext {
public:
    int32_t GetAction() override { return host::kCommandActionRun; }
};

} // namespace terminal
