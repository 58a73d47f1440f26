// Tooltips over rectangles of a module's window.
#include "terminal/window/HostTooltip.h"

#include "common/Text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QToolTip>

namespace terminal {

// Answers a widget's tooltip requests from a list of rectangles in the widget's own coordinates.
// The constructor puts an event filter on the owner; a QEvent::ToolTip goes to ShowAt, which finds
// the rectangle with ToolAt, wraps its text and hands it to QToolTip. m_shownId holds the id of
// the tool last shown, -1 for none, and is tested before a tooltip is hidden. Between BeginUpdate
// and EndUpdate new tools gather in m_pending while hovering still uses m_tools.
CHostTooltip::CHostTooltip(QWidget* owner) : m_owner(owner)
{
    if (m_owner)
        m_owner->installEventFilter(this);
}

CHostTooltip::~CHostTooltip()
{
    if (m_owner)
        m_owner->removeEventFilter(this);
}

void CHostTooltip::AddTool(const char* text, int32_t, const host::SHostRect& rect, host::HostWnd,
                           int32_t toolId, int32_t)
{
    STool tool;
    tool.id = toolId;
    // QRect's corner points are inclusive, so right and bottom lose one: left 10 and right 20
    // cover pixels 10 to 19, a width of 10.
    tool.rect = QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
    tool.text = QString::fromStdString(common::GbkToUtf8(text ? text : ""));
    std::vector<STool>& set = m_updating ? m_pending : m_tools;
    // A known id is replaced in place and keeps its position, which matters because ToolAt returns
    // the first match where rectangles overlap.
    for (STool& t : set) {
        if (t.id == toolId) {
            t = tool;
            return;
        }
    }
    set.push_back(tool);
}

void CHostTooltip::Activate(int32_t active)
{
    m_active = active != 0;
    if (!m_active && m_shownId >= 0) {
        QToolTip::hideText();
        m_shownId = -1;
    }
}

void CHostTooltip::SetDelay(int32_t kind, int32_t milliseconds)
{
    // Only the automatic hide delay (kind 2) is the module's to set; the
    // others stay as the platform has them.
    if (kind == 2 && milliseconds > 0)
        m_hideMs = milliseconds;
}

void CHostTooltip::RelayMouseMessage(const host::SHostMouseMessage& message)
{
    // A relayed move off the shown tool hides it, as a real tooltip does.
    if (m_shownId < 0)
        return;
    const STool* tool = ToolAt(QPoint(message.x, message.y));
    if (!tool || tool->id != m_shownId) {
        QToolTip::hideText();
        m_shownId = -1;
    }
}

void CHostTooltip::SetMaxWidth(int32_t pixels)
{
    m_maxWidth = pixels > 0 ? pixels : 0;
}

// The object deletes itself, so it must have been made with new, and the caller's pointer is dead
// afterwards.
void CHostTooltip::Destroy()
{
    if (m_shownId >= 0)
        QToolTip::hideText();
    delete this;
}

void CHostTooltip::BeginUpdate(host::HostWnd, int32_t)
{
    m_updating = true;
    m_pending.clear();
}

void CHostTooltip::EndUpdate(host::HostWnd, int32_t)
{
    // Without an open batch the swap would replace the live tools with an empty list. With one,
    // tools not added again since BeginUpdate are dropped.
    if (!m_updating)
        return;
    m_updating = false;
    m_tools.swap(m_pending);
    m_pending.clear();
}

const CHostTooltip::STool* CHostTooltip::ToolAt(const QPoint& pos) const
{
    for (const STool& t : m_tools)
        if (t.rect.contains(pos))
            return &t;
    return nullptr;
}

bool CHostTooltip::ShowAt(const QPoint& pos)
{
    const STool* tool = m_active && m_owner ? ToolAt(pos) : nullptr;
    if (!tool || tool->text.isEmpty()) {
        if (m_shownId >= 0)
            QToolTip::hideText();
        m_shownId = -1;
        return false;
    }
    const QString text = Wrap(tool->text, QFontMetrics(QToolTip::font()), m_maxWidth);
    // Passing the tool's rectangle makes Qt hide the text once the cursor leaves it.
    QToolTip::showText(m_owner->mapToGlobal(pos), text, m_owner, tool->rect, m_hideMs);
    m_shownId = tool->id;
    return true;
}

QString CHostTooltip::Wrap(const QString& text, const QFontMetrics& metrics, int maxWidth)
{
    if (maxWidth <= 0)
        return text;
    QString out;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (int p = 0; p < paragraphs.size(); ++p) {
        if (p > 0)
            out += QLatin1Char('\n');
        QString line;
        for (const QChar c : paragraphs[p]) {
            const QString candidate = line + c;
            // An empty line takes its character whatever the width, so a limit narrower than one
            // glyph still makes progress.
            if (line.isEmpty() || metrics.horizontalAdvance(candidate) <= maxWidth) {
                line = candidate;
                continue;
            }
            // Break at the last blank of the line when there is one.
            const int blank = line.lastIndexOf(QLatin1Char(' '));
            // With 10 pixels a character and a limit of 40, "ab cd" breaks when d arrives: "ab"
            // goes out and the line goes on as "cd". Without a blank, "abcde" becomes "abcd" and
            // "e". A blank that itself overflows is swallowed by the break.
            if (blank > 0 && c != QLatin1Char(' ')) {
                out += line.left(blank) + QLatin1Char('\n');
                line = line.mid(blank + 1) + c;
            } else {
                out += line + QLatin1Char('\n');
                line = c == QLatin1Char(' ') ? QString() : QString(c);
            }
        }
        out += line;
    }
    return out;
}

bool CHostTooltip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_owner && event->type() == QEvent::ToolTip) {
        const QPoint pos = static_cast<QHelpEvent*>(event)->pos();
        if (ShowAt(pos))
            return true;
        // Outside our tools the owner's own tooltips still work.
    }
    return QObject::eventFilter(watched, event);
}

} // namespace terminal
