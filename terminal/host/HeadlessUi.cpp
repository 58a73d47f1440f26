// The windowless user interface: message boxes on stderr, recording tooltips.
#include "terminal/host/HeadlessUi.h"

#include <cstdio>

namespace terminal {

void CHeadlessTooltip::AddTool(const char* text, int32_t, const host::SHostRect&, host::HostWnd,
                               int32_t, int32_t)
{
    m_texts.emplace_back(text != nullptr ? text : "");
}

void CHeadlessTooltip::BeginUpdate(host::HostWnd, int32_t)
{
    // Tools registered in a batch replace the previous set.
    m_updating = true;
    m_texts.clear();
}

int CHeadlessUi::MessageBox(const std::string& utf8Text)
{
    std::lock_guard lock(m_stderrMutex);
    std::fprintf(stderr, "[message] %s\n", utf8Text.c_str());
    std::fflush(stderr);
    return 1;
}

} // namespace terminal
