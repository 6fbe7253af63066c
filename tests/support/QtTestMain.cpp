// QtTestMain.cpp - GoogleTest entry point for suites that need a Qt application object.
// Widget suites get a QApplication on the offscreen platform (unless the caller chose one, as the
// web-view suites do under Xvfb); Core-only suites get a QCoreApplication.
#include "platform/SharedTaskPool.hpp"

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
    const int result = RUN_ALL_TESTS();
    // Work the tests left on the shared pool (documents built or freed, images decoded) may use Qt:
    // it ends before the application object does. Work not yet started is dropped.
    postlark::sharedTaskPool().stop();
    postlark::sharedTaskPool().join();
    return result;
}
