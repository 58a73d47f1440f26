// CHostTooltip: the tooltip a module asks the host for: tools are
// rectangles of the owner widget with a text each; hovering one shows the
// text at it, wrapped to the maximum width and hidden after the delay.
#pragma once

#include "host/IHostRoot.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

class QFontMetrics;

namespace terminal {

class CHostTooltip : public QObject, public host::IHostTooltip {
    Q_OBJECT
public:
    struct STool {
        int32_t id = 0;
        QRect rect; // owner coordinates
        QString text;
    };

    // Default automatic hide delay until SetDelay says otherwise.
    static constexpr int kDefaultHideMs = 10000;

    explicit CHostTooltip(QWidget* owner);
    ~CHostTooltip() override;

    void AddTool(const char* text, int32_t flags, const host::SHostRect& rect,
                 host::HostWnd owner, int32_t toolId, int32_t subclass) override;
    void Activate(int32_t active) override;
    void SetDelay(int32_t kind, int32_t milliseconds) override;
    void RelayMouseMessage(const host::SHostMouseMessage& message) override;
    void SetMaxWidth(int32_t pixels) override;
    void Destroy() override;
    void BeginUpdate(host::HostWnd owner, int32_t reserved) override;
    void EndUpdate(host::HostWnd owner, int32_t reserved) override;

    const std::vector<STool>& Tools() const { return m_tools; }
    bool IsActive() const { return m_active; }
    int HideDelay() const { return m_hideMs; }
    int MaxWidth() const { return m_maxWidth; }
    // The tool under pos (owner coordinates), or null.
    const STool* ToolAt(const QPoint& pos) const;
    // Shows the text of the tool under pos, or hides the tooltip; true when
    // shown.
    bool ShowAt(const QPoint& pos);

    // text broken into lines no wider than maxWidth pixels (0: unchanged),
    // at blanks where possible, else between characters.
    static QString Wrap(const QString& text, const QFontMetrics& metrics, int maxWidth);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_owner;
    std::vector<STool> m_tools;
    std::vector<STool> m_pending; // tools of an open update batch
    bool m_updating = false;
    bool m_active = true;
    int m_hideMs = kDefaultHideMs;
    int m_maxWidth = 0;
    int m_shownId = -1;
};

} // namespace terminal
