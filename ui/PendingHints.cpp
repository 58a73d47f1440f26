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
        "交割单回测尚未在这个对话框里提供：现在点它没有作用；命令行的 replay 命令可以重放交割单。",
    };
    dialog.SetToolTipText(tab >= 0 && tab < 3 ? kHints[tab] : "");
}

} // namespace ui
