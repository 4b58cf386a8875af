#include "testing/QtThreadWarnings.h"

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>

namespace zuno::testing {

namespace {

std::atomic<int> threadWarningsOutside{0};
QtMessageHandler previousQtMessageHandler = nullptr;

void threadWarningHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && isQtThreadWarning(message)) {
        const QByteArray text = message.toLocal8Bit();
        // GoogleTest records a failure from any thread for the test that runs.
        if (::testing::UnitTest::GetInstance()->current_test_info()) {
            ADD_FAILURE() << "Qt warned of a use from another thread: " << text.constData();
        } else {
            ++threadWarningsOutside;
            std::fprintf(stderr, "Qt warned of a use from another thread outside any test: %s\n",
                         text.constData());
        }
    }
    if (previousQtMessageHandler)
        previousQtMessageHandler(type, context, message);
}

} // namespace

bool isQtThreadWarning(const QString &message)
{
    // The forms of Qt 6's warnings: timers, socket notifiers, children, parents, events and
    // moves between threads, and objects used in a thread that Qt did not start.
    static const char *const forms[] = {
        "from another thread",        "from a different thread",
        "in a different thread",      "owned by a different thread",
        "is not the object's thread", "can only be used with threads started with QThread",
    };
    for (const char *form : forms) {
        if (message.contains(QLatin1String(form), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void failOnQtThreadWarnings()
{
    previousQtMessageHandler = qInstallMessageHandler(threadWarningHandler);
}

int threadWarningsOutsideTests()
{
    return threadWarningsOutside;
}

} // namespace zuno::testing
