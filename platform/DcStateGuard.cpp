// Saving and restoring the drawing state of a device context.
#include "platform/DcStateGuard.h"

#include "platform/PlatformImpl.h"

namespace platform {

CDcStateGuard::CDcStateGuard(CDC& dc)
    : m_dc(dc),
      m_pPen(dc.GetData()->pen),
      m_pBrush(dc.GetData()->brush),
      m_pFont(dc.GetData()->font),
      m_nBkMode(dc.GetData()->bkMode),
      m_textColor(dc.GetData()->textColor),
      m_bkColor(dc.GetData()->bkColor)
{
}

CDcStateGuard::~CDcStateGuard()
{
    // Through the context, so that the painter's font follows.
    m_dc.SetBkColor(m_bkColor);
    m_dc.SetTextColor(m_textColor);
    m_dc.SetBkMode(m_nBkMode);
    m_dc.SelectObject(m_pFont);
    m_dc.SelectObject(m_pBrush);
    m_dc.SelectObject(m_pPen);
}

} // namespace platform
