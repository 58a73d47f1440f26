// The main window's 帮助 → 关于 Veltrum: the box shows the project's version
// and goes when closed.
#include "common/Version.h"
#include "terminal/window/AboutBox.h"
#include "terminal/window/MainWindow.h"
#include "tests/terminal/window/WindowTestSupport.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>

namespace terminal {
namespace {

QAction* FindAction(QMenuBar* bar, const QString& menu, const QString& item)
{
    for (QAction* top : bar->actions())
        if (top->text() == menu && top->menu() != nullptr)
            for (QAction* a : top->menu()->actions())
                if (a->text() == item)
                    return a;
    return nullptr;
}

TEST(AboutBoxTest, TheHelpMenuOpensTheVersionAndTheBoxGoesWhenClosed)
{
    windowtest::App();
    windowtest::CFakeGoodsDirectory goods;
    CMainWindow window(CChartDataSource(&goods, [](const std::string&) { return SExternalGoods{}; }),
                       {});
    window.show();
    QAction* about = FindAction(window.menuBar(), QStringLiteral("帮助"), QStringLiteral("关于 Veltrum"));
    ASSERT_NE(about, nullptr);

    about->trigger();
    QPointer<QMessageBox> box = window.findChild<QMessageBox*>(QStringLiteral("aboutBox"));
    ASSERT_FALSE(box.isNull());
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(box->text().contains(QString::fromUtf8(common::VeltrumVersion()))) << box->text().toStdString();
    EXPECT_TRUE(AboutText().contains(QStringLiteral("veltrum-terminal ") + common::VeltrumVersion()));

    box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());
}

} // namespace
} // namespace terminal
