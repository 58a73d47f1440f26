// Command items added by modules.
#include "terminal/host/CommandSite.h"

#include "terminal/host/TerminalHost.h"

namespace terminal {

int32_t CCommandSite::AddItem(host::SCommandRecord record, host::ICommandItemProvider* handler)
{
    if (handler == nullptr)
        return 0;
    m_host.AddCommandItem(m_siteId, record, handler);
    return 1;
}

} // namespace terminal
