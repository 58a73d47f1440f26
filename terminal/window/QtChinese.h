// Qt's own texts in Chinese: standard buttons ("确定", "取消"), the file
// dialogs and the calendar pop-ups, from Qt's zh_CN translations (Debian's
// qt6-translations-l10n), so the window speaks one language.
#pragma once

class QCoreApplication;

namespace terminal {

// Installs the translations into the application and makes Chinese the
// default locale for dates. Returns whether the translations were found;
// without them Qt's texts stay English and nothing else changes.
bool InstallQtChinese(QCoreApplication& app);

} // namespace terminal
