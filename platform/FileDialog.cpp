// The save-file and open-file dialog over Qt's file dialog, taking the
// framework's "description|pattern||" filter form.
#include "platform/FileDialog.h"

#include "platform/PlatformImpl.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QStringList>
#include <QTreeView>

#include <algorithm>

namespace platform {

namespace {

// "描述(*.csv)|*.csv||" -> "描述(*.csv)"; pairs of description and pattern.
QString QtFilter(const std::string& filter)
{
    const QStringList parts = ToQ(filter).split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // A description that names its patterns already is shown as it is.
        const QString named = QLatin1Char('(') + patterns + QLatin1Char(')');
        entries << (parts[i].endsWith(named) ? parts[i] : parts[i] + QLatin1Char(' ') + named);
    }
    return entries.join(QStringLiteral(";;"));
}

// The dialog's file list with its dates in the dialog's language and in
// full ("2027-01-03 14:05", not "3 Jan 2…" of the C locale).
class CDatesProxy final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (files && role == Qt::DisplayRole && index.column() == kDateColumn)
            return QLocale().toString(files->lastModified(mapToSource(index)),
                                      QStringLiteral("yyyy-MM-dd HH:mm"));
        return QIdentityProxyModel::data(index, role);
    }

private:
    static constexpr int kDateColumn = 3; // name, size, type, date
};

} // namespace

CFileDialog::CFileDialog(bool openFileDialog, const char* defaultExt, const char* fileName,
                         uint32_t flags, const char* filter, CWnd* parent)
    : m_bOpen(openFileDialog),
      m_strDefExt(defaultExt != nullptr ? defaultExt : ""),
      m_strFileName(fileName != nullptr ? fileName : ""),
      m_nFlags(flags),
      m_strFilter(filter != nullptr ? filter : ""),
      m_pParent(parent)
{
    if (!m_strDefExt.empty() && m_strDefExt.front() == '.')
        m_strDefExt.erase(0, 1);
}

int CFileDialog::DoModal()
{
    QFileDialog dialog(WidgetOf(m_pParent));
    dialog.setAcceptMode(m_bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(m_bOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!m_strFilter.empty())
        dialog.setNameFilter(QtFilter(m_strFilter));
    if (!m_strDefExt.empty())
        dialog.setDefaultSuffix(ToQ(m_strDefExt));
    if (!m_strFileName.empty()) {
        // A full path opens the dialog in its folder; module paths may use
        // backslashes.
        QString name = ToQ(m_strFileName);
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QFileInfo info(name);
        if (info.isAbsolute() && info.absoluteDir().exists())
            dialog.setDirectory(info.absoluteDir());
        dialog.selectFile(info.isAbsolute() ? info.fileName() : name);
    }
    if ((m_nFlags & OFN_OVERWRITEPROMPT) == 0)
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setProxyModel(new CDatesProxy(&dialog));
    // Room for every column of the detail view, none cut.
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(std::max(dialog.width(), 820), std::max(dialog.height(), 480));
    if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
        view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return IDCANCEL;
    m_strPath = FromQ(dialog.selectedFiles().front());
    return IDOK;
}

} // namespace platform
