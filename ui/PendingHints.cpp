// Hints on controls that have nothing to do yet.
#include "ui/PendingHints.h"

namespace ui {

namespace {

void Hint(platform::CWnd& parent, int id, const char* text)
{
    if (platform::CWnd* control = parent.GetDlgItem(id))
        control->SetToolTipText(text);
}

} // namespace

void HintMainDialogControls(platform::CWnd& dialog)
{
    Hint(dialog, 2121, "停止正在运行的回测；没有回测在运行时不起作用。");
}

void HintRunKindTab(platform::CWnd& dialog, int tab)
{
    static const char* const kHints[] = {
        "",
        "",
        "交割单回测：在行情上重放券商导出的交割单，逐笔核对费用，并把账户指数与 900001 画在一起。",
    };
    dialog.SetToolTipText(tab >= 0 && tab < 3 ? kHints[tab] : "");
}

} // namespace ui
