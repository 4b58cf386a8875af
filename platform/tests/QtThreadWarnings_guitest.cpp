// The GUI test main's watch on Qt's thread warnings (testing/QtThreadWarnings.h): each kind of
// use from another thread fails the running test, naming the warning, and other warnings pass.

#include "testing/QtThreadWarnings.h"

#include <QObject>
#include <QThread>
#include <functional>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Runs use on a thread of Qt's own.
void fromAnotherThread(const std::function<void()> &use)
{
    std::unique_ptr<QThread> thread(QThread::create(use));
    thread->start();
    thread->wait();
}

TEST(QtThreadWarnings, AUseFromAnotherThreadFailsTheTestNamingTheWarning)
{
    QObject object;
    const int timer = object.startTimer(60000);
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(fromAnotherThread([&] { object.killTimer(timer); }),
                                           "Timers cannot be stopped from another thread");
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(fromAnotherThread([&] { object.startTimer(10); }),
                                           "Timers cannot be started from another thread");
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
        fromAnotherThread([&] { QObject child(&object); }),
        "Cannot create children for a parent that is in a different thread");
    object.killTimer(timer);
}

TEST(QtThreadWarnings, OtherWarningsAndTheirLookAlikesPass)
{
    qWarning("QObject::connect: No such signal QObject::nothing()");
    EXPECT_FALSE(zuno::testing::isQtThreadWarning("Timers cannot be stopped from this thread"));
    EXPECT_TRUE(
        zuno::testing::isQtThreadWarning("QObject::moveToThread: Current thread (0x1) is not the object's "
                                         "thread (0x2).\nCannot move to target thread (0x3)"));
    EXPECT_TRUE(zuno::testing::isQtThreadWarning(
        "QSocketNotifier: Can only be used with threads started with QThread"));
}

} // namespace
