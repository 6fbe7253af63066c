// QtTestMain.cpp - GoogleTest entry point for suites that need a Qt application object.
// Widget suites get a QApplication on the offscreen platform (unless the caller chose one, as the
// web-view suites do under Xvfb); Core-only suites get a QCoreApplication.
#include <gtest/gtest.h>

#include <cstdlib>

#if POSTLARK_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TestApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
