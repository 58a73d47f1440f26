// The window's 帮助 menu with its 关于 box (the program's version, from
// project(VERSION ...)), and the names the desktop knows the program by.
#pragma once

#include <QString>

class QApplication;
class QMainWindow;

namespace terminal {

// The 关于 box's text: program, version, what it is, the libraries it runs on.
QString AboutText();

// Adds 帮助 → 关于 Veltrum to the window's menu bar; the box opens window-modal
// and goes when closed.
void AddHelpMenu(QMainWindow& window);

// The desktop entry's name (veltrum-terminal.desktop) and its icon from the
// icon theme, where the package installed it.
void SetDesktopIdentity(QApplication& app);

} // namespace terminal
