// Test main for web-view tests: a QApplication on the suite's X display (scripts/with-xvfb), with
// the browser engine's sandbox off (CI runs as root) and no GPU (Xvfb has none). The engine
// keeps its files in a temporary home of the run, never in the user's. Qt's warnings of a use
// from another thread fail the test (testing/QtThreadWarnings.h).
#include "testing/QtThreadWarnings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

void prepareEngineEnvironment(const QTemporaryDir &home)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " --disable-gpu --disable-gpu-compositing";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    // The engine keeps its certificate store below HOME whatever the XDG folders say.
    qputenv("HOME", QFile::encodeName(home.path()));
    for (const char *name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = home.path() + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, QFile::encodeName(folder));
    }
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (at build time) needs no display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "web tests need an X display: run them under scripts/with-xvfb\n");
        return 1;
    }
    QTemporaryDir home;
    prepareEngineEnvironment(home);
    zuno::testing::failOnQtThreadWarnings();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int status = 0;
    {
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    return status != 0 || zuno::testing::threadWarningsOutsideTests() > 0 ? 1 : 0;
}
