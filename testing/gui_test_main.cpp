// Test main for widget tests: a QApplication on the offscreen platform; Qt's warnings of a use
// from another thread fail the test (testing/QtThreadWarnings.h).
#include "testing/QtThreadWarnings.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // The offscreen platform, with the options a program asked for (a screen layout).
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QLatin1String("offscreen")))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Without the GL of an X display that the suite gives (no widget here draws with it): Mesa's
    // driver, unloaded when the platform closes the display, leaves what it allocated on some
    // processors (AMD's) unreachable, and LeakSanitizer fails the program for it at its end.
    qputenv("QT_QPA_OFFSCREEN_NO_GLX", "1");
    ::testing::InitGoogleTest(&argc, argv);
    zuno::testing::failOnQtThreadWarnings();
    int status = 0;
    {
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    return status != 0 || zuno::testing::threadWarningsOutsideTests() > 0 ? 1 : 0;
}
