// The built module in the replacement host, driven as a user would: the
// command item opens the main dialog, a back-test runs to its end through
// the dialog, and the host then serves the new custom index.
#include "common/Text.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/model/MarketBuilder.h"

#include "tests/support/PageHost.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::unique_ptr<terminal::CMarket> Market()
{
    std::vector<int32_t> dates;
    for (int32_t d = 20240102; d <= 20240131; ++d)
        dates.push_back(d);
    terminal::CMarketBuilder builder;
    builder.Calendar(dates);
    std::vector<std::string> codes;
    for (int i = 0; i < 3; ++i) {
        const std::string code = "SHHQ60000" + std::to_string(i);
        std::vector<float> closes;
        for (size_t d = 0; d < dates.size(); ++d)
            closes.push_back(10.0f + static_cast<float>(i) + 0.1f * static_cast<float>(d % 5));
        builder.Stock(code, "股票" + std::to_string(i), closes);
        builder.ReportByName(code, 20231231, 20240101, {{"主营业务收入", 100.0f * (i + 1)}});
        codes.push_back(code);
    }
    builder.Board("沪深A股", {"内地股市"}, codes);
    return builder.Build();
}

QWidget* MainDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowTitle() == QString::fromUtf8("Veltrum系统") && w->isVisible())
            return w;
    }
    return nullptr;
}

template <class T>
T* Find(QWidget* parent, int id, bool directOnly = false)
{
    return parent->findChild<T*>(QString::number(id),
                                 directOnly ? Qt::FindDirectChildrenOnly : Qt::FindChildrenRecursively);
}

// Moves a drop-down list to index with the keyboard, as a user would;
// false when the list does not get there.
bool Choose(QComboBox* box, int index)
{
    if (box == nullptr)
        return false;
    for (int tries = 0; tries <= box->count() && box->currentIndex() != index; ++tries)
        QTest::keyClick(box, box->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    return box->currentIndex() == index;
}

bool HasMessage(const terminal::CTerminalHost& host, const std::string& text)
{
    const auto messages = host.Messages();
    return std::find(messages.begin(), messages.end(), text) != messages.end();
}

TEST(ModuleInHostTest, CommandOpensTheDialogAndARunServesTheNewIndex)
{
    pagehost::App();
    auto host = terminal::CTerminalHost::Create(Market());
    const terminal::SModuleLoadResult loaded = host->LoadModule(VELTRUM_MODULE_PATH);
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    ASSERT_TRUE(host->RunCommandItem("新Veltrum系统"));
    QWidget* dialog = MainDialog();
    ASSERT_NE(dialog, nullptr);
    // A second command shows the same dialog again.
    ASSERT_TRUE(host->RunCommandItem("新Veltrum系统"));
    EXPECT_EQ(MainDialog(), dialog);

    auto* board = Find<QLineEdit>(dialog, 2082);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->text(), QString::fromUtf8("沪深A股"));

    ASSERT_TRUE(Choose(Find<QComboBox>(dialog, 2106), 2)); // one value row
    // The rows laid out before are deleted once the change has returned.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget* row = Find<QWidget>(dialog, 999);
    ASSERT_NE(row, nullptr);
    auto* list = Find<QComboBox>(row, 1001);
    ASSERT_NE(list, nullptr);
    const int index = list->findText(QString::fromUtf8("主营业务收入"));
    ASSERT_GE(index, 0);
    ASSERT_TRUE(Choose(list, index)) << list->currentIndex();
    Find<QLineEdit>(dialog, 2086)->setText("2"); // positions on the fixed page
    // A range the revenues lie in, so the run holds stocks.
    Find<QLineEdit>(dialog, 2008)->setText("0");
    Find<QLineEdit>(dialog, 2079)->setText("100000");
    Find<QDateEdit>(dialog, 2000, true)->setDate(QDate(2024, 1, 2));
    host->ClearMessages();
    QTest::mouseClick(Find<QPushButton>(dialog, 1, true), Qt::LeftButton);

    ASSERT_TRUE(QTest::qWaitFor([&] { return HasMessage(*host, "数据计算完毕"); }, 15000))
        << (host->Messages().empty() ? std::string("no message") : host->Messages().back());

    host::IGoodsInfo* index900001 = host->FindGoods("AIDX900001");
    ASSERT_NE(index900001, nullptr);
    host::IKlineChain* series = index900001->GetDayKline(0, -1);
    ASSERT_NE(series, nullptr);
    EXPECT_GT(series->GetCount(), 0);
    EXPECT_EQ(series->GetDate(0), 20240102);
    series->Release();

    host->UnloadModule();
    QApplication::processEvents();
    EXPECT_EQ(MainDialog(), nullptr);
}

} // namespace
