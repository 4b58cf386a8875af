// Test main for widget tests: a QApplication on the offscreen platform.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // The offscreen platform, with the options a program asked for (a screen layout).
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QLatin1String("offscreen")))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    // Calls still queued for the main thread run while the application lives: the last handle
    // they release may end a worker, which needs the application to take its stop.
    QCoreApplication::sendPostedEvents();
    return result;
}
