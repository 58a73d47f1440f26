// Hints on the run-kind strip's "交割单回测" tab (what it does) and on 取消,
// which acts only while a run goes on: the pointer resting on them says so.
#pragma once

#include "platform/Wnd.h"

namespace ui {

// The main dialog's "取消" (idle: nothing to cancel).
void HintMainDialogControls(platform::CWnd& dialog);
// The painted tab of the strip "历史回测" under the pointer (-1: none): the
// dialog's hint says what the tab does.
void HintRunKindTab(platform::CWnd& dialog, int tab);

} // namespace ui
