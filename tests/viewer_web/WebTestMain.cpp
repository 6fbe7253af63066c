// WebTestMain.cpp - entry point of the web-view suite: the preview's scheme, then a real display.
#include "inbox/QtMainThreadDispatcher.hpp"
#include "viewer/html/PreviewSchemeHandler.hpp"

#include "support/TemporaryDirectory.hpp"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    // Without a display every case skips; the application still needs a platform to start.
    const char* display = std::getenv("DISPLAY");
    ::setenv("QT_QPA_PLATFORM", display && *display ? "xcb" : "offscreen", 0);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 0);
    // Whatever the engine might write lands here, where the suite looks for it.
    const postlark::testing::TemporaryDirectory home;
    home.pointXDGFoldersHere();
    ::setenv("HOME", home.path().c_str(), 1);
    postlark::PreviewSchemeHandler::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    // Work done on the task pool (the inline images' reads) resumes on the Qt loop, as in the program.
    postlark::QtMainThreadDispatcher::install();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
