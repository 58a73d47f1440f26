// The window's "打开报告文件" dialog as the user sees it: Qt's own dialog in
// detail view with a file's date written in full; cancelled, nothing chosen.
#include "terminal/window/TableFileDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

// Runs act on the file dialog once it shows (a few event-loop turns after
// exec starts).
void WhenTheDialogShows(std::function<void(QFileDialog*)> act)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(top);
            if (dialog && dialog->isVisible()) {
                poll->stop();
                poll->deleteLater();
                act(dialog);
                return;
            }
        }
    });
    poll->start();
}

TEST(TableFileDialog, DetailViewWithDatesInFull)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("Pool.csv"));
    std::ofstream(file.toStdString()) << "调仓日期,股票代码\n";
    const QString expectedDate =
        QLocale().toString(QFileInfo(file).lastModified(), QStringLiteral("yyyy-MM-dd HH:mm"));

    QString shownDate;
    bool detail = false;
    WhenTheDialogShows([&](QFileDialog* dialog) {
        detail = dialog->viewMode() == QFileDialog::Detail;
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!view) {
            dialog->reject();
            return;
        }
        // The listing fills in as the folder is read.
        for (int i = 0; i < 200 && shownDate.isEmpty(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QAbstractItemModel* model = view->model();
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < model->rowCount(root); ++row)
                if (model->index(row, 0, root).data().toString() == QStringLiteral("Pool.csv"))
                    shownDate = model->index(row, 3, root).data().toString();
        }
        dialog->reject();
    });
    // Cancelled, nothing is chosen.
    EXPECT_TRUE(terminal::ChooseTableFileIn(nullptr, folder.path()).isEmpty());
    EXPECT_TRUE(detail);
    EXPECT_EQ(shownDate.toStdString(), expectedDate.toStdString());
}

} // namespace
