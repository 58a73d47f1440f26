// The window's "打开报告文件" dialog: Qt's own file dialog (not the desktop's),
// in detail view with every column wide enough, and the dates written in
// full ("2027-01-03 14:05") rather than the C locale's cut "3 Jan 2…".
// The module's framework does the same for the module's dialogs; the
// terminal keeps its own, as it does not link that framework.
#pragma once

#include <QString>

class QWidget;

namespace terminal {

// The chosen file, or an empty string when the user cancelled.
QString ChooseTableFileIn(QWidget* parent, const QString& folder);

} // namespace terminal
