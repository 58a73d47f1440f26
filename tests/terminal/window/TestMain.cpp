// The window tests' main: one application for every test, made before the
// first and destroyed before the program's statics go, with Qt's texts in
// Chinese as in the terminal.
#include "terminal/window/QtChinese.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery runs the program without the tests' environment; the
    // tests never need a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the window command does.
    terminal::InstallQtChinese(app);
    return RUN_ALL_TESTS();
}
