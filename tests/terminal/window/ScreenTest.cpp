// The window and the module's dialog on a real X screen with a window
// manager (tools/with-screen.sh runs this program on Xvfb at 1366x768 and
// 1920x1080 with openbox): both fit the screen's available area, nothing of the dialog is
// out of reach when it scrolls, the dialog stays above the window it belongs
// to when the window is clicked, and the "固收管理" page is not covered by a
// control of the dialog.
#include "terminal/host/TerminalHost.h"
#include "terminal/model/MarketBuilder.h"
#include "terminal/window/ChartWidget.h"
#include "terminal/window/MainWindow.h"
#include "terminal/window/WindowCommands.h"
#include "terminal/window/WindowUi.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace terminal;

namespace {

std::unique_ptr<CMarket> Market()
{
    std::vector<int32_t> dates;
    for (int32_t d = 20240102; d <= 20240131; ++d)
        dates.push_back(d);
    CMarketBuilder builder;
    builder.Calendar(dates);
    std::vector<float> closes(dates.size(), 10.0f);
    builder.Stock("SHHQ600000", "浦发银行", closes);
    builder.Board("沪深A股", {"内地股市"}, {"SHHQ600000"});
    return builder.Build();
}

// Waits until the window manager has framed the window: its frame is
// larger than the window itself, and has stopped moving for a while.
void WaitForFrame(QWidget* w)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 5000));
    QElapsedTimer timer;
    timer.start();
    QRect last;
    int steady = 0;
    while (timer.elapsed() < 5000 && steady < 5) {
        QTest::qWait(50);
        const QRect now = w->frameGeometry();
        steady = (now == last && now.height() > w->height()) ? steady + 1 : 0;
        last = now;
    }
}

// The stacking order of the window manager's client windows, bottom first.
std::vector<WId> Stacking()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    xprop.waitForFinished(5000);
    const QString out = QString::fromLatin1(xprop.readAllStandardOutput());
    std::vector<WId> ids;
    const int hash = out.indexOf(QLatin1Char('#'));
    for (const QString& part : out.mid(hash + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids.push_back(static_cast<WId>(part.trimmed().toULongLong(nullptr, 16)));
    return ids;
}

int StackPosition(WId id)
{
    const std::vector<WId> ids = Stacking();
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id)
            return static_cast<int>(i);
    return -1;
}

std::string Describe(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "run under tools/with-screen.sh";
        STerminalOptions options;
        options.ui = &m_ui;
        m_host = CTerminalHost::Create(Market(), options);
        const SModuleLoadResult loaded = m_host->LoadModule(VELTRUM_MODULE_PATH);
        ASSERT_TRUE(loaded.ok()) << loaded.error;
        m_window = std::make_unique<CMainWindow>(MakeHostChartSource(*m_host), HostCatalogue(*m_host));
        m_ui.SetWindow(m_window.get());
        m_ui.SetBoards(&m_host->Market().boards, m_host->BoardDirectory());
        m_window->AddCommandItems(m_host->CommandItems());
        SModuleHooks hooks;
        hooks.queryClose = static_cast<host::IPluginQueryClose*>(
            m_host->Plugin()->GetInterface(host::kIfacePluginQueryClose));
        hooks.release = [this] {
            m_ui.EndMessageBoxes();
            m_host->UnloadModule();
        };
        m_window->AttachModule(std::move(hooks));
        OpenFirstChart(*m_window);
        m_window->ShowOnScreen();
        WaitForFrame(m_window.get());
    }
    void TearDown() override
    {
        if (m_window)
            m_window->close();
        m_window.reset();
        m_host.reset();
        QApplication::processEvents();
    }

    QWidget* OpenDialog()
    {
        EXPECT_TRUE(m_window->RunCommandItem("新Veltrum系统"));
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowTitle() == QStringLiteral("Veltrum系统") && w->isVisible()) {
                WaitForFrame(w);
                return w;
            }
        return nullptr;
    }
    static QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    CWindowUi m_ui{96};
    std::unique_ptr<CTerminalHost> m_host;
    std::unique_ptr<CMainWindow> m_window;
};

TEST_F(ScreenTest, MainWindowFitsTheAvailableArea)
{
    const QRect available = Available();
    EXPECT_TRUE(available.contains(m_window->frameGeometry()))
        << Describe(m_window->frameGeometry()) << " on " << Describe(available);
    QStatusBar* bar = m_window->statusBar();
    const QRect status(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    EXPECT_TRUE(available.contains(status)) << Describe(status);
    // And uses the room there is: on a large screen it does not open small.
    EXPECT_GE(m_window->frameGeometry().width(), available.width() * 7 / 10);
    EXPECT_GE(m_window->frameGeometry().height(), available.height() * 7 / 10);
    EXPECT_GT(m_window->Chart()->height(), 300);
}

TEST_F(ScreenTest, DialogFitsAndItsLastControlsAreReachable)
{
    QWidget* dialog = OpenDialog();
    ASSERT_TRUE(dialog);
    const QRect available = Available();
    EXPECT_TRUE(available.contains(dialog->frameGeometry()))
        << Describe(dialog->frameGeometry()) << " on " << Describe(available);
    // Scrolled to the end, the last button and the scroll bar's arrows lie
    // inside what the dialog shows.
    for (QScrollBar* bar : dialog->findChildren<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (bar->isHidden())
            continue;
        bar->setValue(bar->maximum());
        QApplication::processEvents();
        EXPECT_TRUE(dialog->rect().contains(bar->geometry())) << Describe(bar->geometry());
    }
    auto* view = dialog->findChild<QPushButton*>(QStringLiteral("2148"), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(view);
    const QRect button(view->mapTo(dialog, QPoint(0, 0)), view->size());
    EXPECT_TRUE(dialog->rect().contains(button)) << Describe(button) << " in " << Describe(dialog->rect());
}

TEST_F(ScreenTest, DialogStaysAboveTheWindowItBelongsTo)
{
    QWidget* dialog = OpenDialog();
    ASSERT_TRUE(dialog);
    // The user clicks the chart, then the dialog's "点击查看" raises the
    // window with the index.
    QTest::mouseClick(m_window->Chart(), Qt::LeftButton);
    m_window->activateWindow();
    m_window->raise();
    // Once the window manager has made the window active (a loaded machine
    // takes its time), and a little after.
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_window->isActiveWindow(); }, 3000));
    QTest::qWait(300);
    EXPECT_GT(StackPosition(dialog->winId()), StackPosition(m_window->winId()));
    auto* view = dialog->findChild<QPushButton*>(QStringLiteral("2148"), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(view);
    view->click();
    QTest::qWait(300);
    EXPECT_GT(StackPosition(dialog->winId()), StackPosition(m_window->winId()));
}

} // namespace

namespace {

// Nothing of the "固收管理" page is covered by a control of the dialog, and
// scrolled to the end the page's last table row is in view.
TEST_F(ScreenTest, LiquidityPageIsNotCoveredAndItsLastRowIsReachable)
{
    QWidget* dialog = OpenDialog();
    ASSERT_TRUE(dialog);
    auto* frame = dialog->findChild<QWidget*>(QStringLiteral("2084"), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(frame);
    // The page tabs stand on the top edge of the hidden frame 2084; the
    // second one starts after the first's label and two gaps of 14 px.
    const int label = QFontMetrics(dialog->font()).horizontalAdvance(QStringLiteral("权益管理"));
    const QRect r = frame->geometry();
    QTest::mouseClick(dialog, Qt::LeftButton, Qt::NoModifier,
                      QPoint(r.left() + label + 14 + 14 + 10, r.top() - 12));
    QApplication::processEvents();
    QWidget* page = nullptr;
    for (QWidget* w : dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->findChild<QWidget*>(QStringLiteral("2127"), Qt::FindDirectChildrenOnly) && w->isVisible())
            page = w;
    ASSERT_TRUE(page) << "the liquidity page is not shown";
    auto* table = page->findChild<QWidget*>(QStringLiteral("2127"), Qt::FindDirectChildrenOnly);
    auto inDialog = [dialog](QWidget* w) { return QRect(w->mapTo(dialog, QPoint(0, 0)), w->size()); };
    for (QWidget* w : dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // The dialog's frames around the page draw nothing over it.
        if (w == page || !w->isVisible() || qobject_cast<QScrollBar*>(w) ||
            inDialog(w).contains(inDialog(page)))
            continue;
        EXPECT_FALSE(inDialog(w).intersects(inDialog(page) & inDialog(table)))
            << "control " << w->objectName().toStdString() << " at " << Describe(inDialog(w))
            << " covers the result table " << Describe(inDialog(table));
    }
    for (QScrollBar* bar : dialog->findChildren<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (!bar->isHidden())
            bar->setValue(bar->maximum());
    QApplication::processEvents();
    const QRect lastRow = inDialog(table).adjusted(0, inDialog(table).height() * 5 / 6, 0, 0);
    QRect view = dialog->rect();
    for (QScrollBar* bar : dialog->findChildren<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (!bar->isHidden() && bar->orientation() == Qt::Horizontal)
            view.setBottom(bar->geometry().top() - 1);
    EXPECT_TRUE(view.contains(lastRow)) << Describe(lastRow) << " in " << Describe(view);
    if (const char* shot = std::getenv("SCREEN_TEST_SHOTS"))
        dialog->grab().save(QString::fromUtf8(shot) + QStringLiteral("/liquidity.png"));
}

} // namespace
