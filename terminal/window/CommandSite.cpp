// The command sites a module adds its items to.
#include "terminal/window/CommandSite.h"

#include "common/Text.h"

#include <cstring>

namespace terminal {

int32_t CCommandSite::AddItem(host::SCommandRecord record, host::ICommandItemProvider* handler)
{
    if (!handler)
        return 0;
    SCommandItem item;
    item.siteId = m_siteId;
    item.record = record;
    item.handler = handler;
    // The text field need not be terminated; never read past it.
    const std::size_t len = strnlen(record.szText, sizeof record.szText);
    item.text = common::GbkToUtf8(std::string_view(record.szText, len));
    m_items.push_back(item);
    if (m_listener)
        m_listener(m_items.back());
    return 1;
}

} // namespace terminal
