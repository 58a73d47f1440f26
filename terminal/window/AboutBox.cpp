// The 关于 box and the program's desktop identity.
#include "terminal/window/AboutBox.h"

#include "analytics/HtmlReport.h"
#include "common/Version.h"

#include <QApplication>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

namespace terminal {

namespace {
const char kAppName[] = "veltrum-terminal";
} // namespace

QString AboutText()
{
    return QStringLiteral("<b>Veltrum %1</b><br>"
                          "面向 A 股投资者的资产配置回测系统<br><br>"
                          "veltrum-terminal %1 · Qt %2 · ECharts %3")
        .arg(QString::fromUtf8(common::VeltrumVersion()), QString::fromUtf8(qVersion()),
             QString::fromUtf8(analytics::ChartLibraryVersion()));
}

void AddHelpMenu(QMainWindow& window)
{
    QMenu* help = window.menuBar()->addMenu(QStringLiteral("帮助"));
    help->addAction(QStringLiteral("关于 Veltrum"), &window, [&window] {
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("关于 Veltrum"),
                                    AboutText(), QMessageBox::Ok, &window);
        box->setObjectName(QStringLiteral("aboutBox"));
        box->setTextFormat(Qt::RichText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
}

void SetDesktopIdentity(QApplication& app)
{
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kAppName));
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(kAppName));
    if (!icon.isNull())
        app.setWindowIcon(icon);
}

} // namespace terminal
