/*
 * Queued calls, hops to the main thread and the clocks are tested here from the main thread, with
 * plain worker threads where another caller is needed. Nothing queued runs until the thread
 * concerned serves its events, so the tests wait with waitUntil or turn the loop by runOnce
 * instead of blocking. ManualClock takes the place of Clock::instance() for as long as it lives,
 * which makes timer order testable without real waiting, and SystemClock is tested against real
 * time.
 */
#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "testing/ManualClock.h"
#include "testing/Wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace zuno::platform;

TEST(RunLoop, RunOnceServesQueuedCallsOnAPlainThread)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        QObject context; // lives on this plain thread
        bool called = false;
        QMetaObject::invokeMethod(
            &context, [&] { called = true; }, Qt::QueuedConnection);
        // The call is queued to the thread on which context lives, and that thread has no event
        // loop of its own, so the wait itself has to serve it.
        done = zuno::testing::waitUntil([&] { return called; });
    });
    worker.join();
    EXPECT_TRUE(done.load());
}

TEST(RunLoop, MainThreadHopFromAWorker)
{
    std::atomic<bool> onMain{false};
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        EXPECT_FALSE(RunLoop::isMainThread());
        RunLoop::runOnMainThreadAndWait([&] { onMain = RunLoop::isMainThread(); });
        finished = true;
    });
    // The worker is held until the main thread runs its function, so events have to be served here
    // first; joining straight away would leave the two waiting for each other.
    EXPECT_TRUE(zuno::testing::waitUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_TRUE(onMain.load());

    bool later = false;
    // Even from the main thread itself the call is queued, and it runs at the next turn of the
    // loop.
    RunLoop::runOnMainThread([&] { later = true; });
    EXPECT_FALSE(later);
    RunLoop::runOnce();
    EXPECT_TRUE(later);
}

TEST(Clock, ManualClockFiresTimersInOrder)
{
    zuno::testing::ManualClock clock;
    EXPECT_EQ(&Clock::instance(), &clock);
    QObject context;
    QStringList fired;
    // The later shot is asked for first, so the order seen comes from the due times and not from
    // the calls.
    Clock::instance().singleShot(200, &context, [&] { fired << "b"; });
    Clock::instance().singleShot(100, &context, [&] { fired << "a"; });
    clock.advance(150);
    EXPECT_EQ(fired, QStringList{"a"});
    // Sleeping moves the manual clock on too: 150 + 60 = 210 passes the shot due at 200, which
    // fires during the sleep.
    Clock::instance().sleepMs(60);
    EXPECT_EQ(fired, (QStringList{"a", "b"}));
    EXPECT_EQ(clock.monotonicMs(), 210);
}

TEST(Clock, SystemClockIsBackWhenTheManualOneEnds)
{
    {
        zuno::testing::ManualClock clock;
    }
    EXPECT_NE(dynamic_cast<SystemClock *>(&Clock::instance()), nullptr);
}

TEST(Clock, SystemClockFiresOnceAndLetsGoOfAShotWhoseContextWent)
{
    SystemClock clock;
    QObject context;
    int fired = 0;
    clock.singleShot(1, &context, [&] { ++fired; });
    EXPECT_TRUE(zuno::testing::waitUntil([&] { return fired == 1; }));

    auto token = std::make_shared<int>(0);
    // Watches the captured token without keeping it alive; after the reset below only the pending
    // shot could still hold it.
    const std::weak_ptr<int> held = token;
    {
        QObject gone;
        clock.singleShot(60 * 60 * 1000, &gone, [token] {});
    }
    token.reset();
    EXPECT_TRUE(held.expired()) << "a long time-out keeps what it captured after its context went";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fired, 1);
}

// Code and tests rely on a wait never ending before its time (a coarse timer may end up to 5 %
// early).
TEST(Clock, SystemClockNeverFiresEarly)
{
    SystemClock clock;
    QObject context;
    for (const qint64 ms : {20, 50, 100, 150}) {
        SCOPED_TRACE(ms);
        QElapsedTimer elapsed;
        elapsed.start();
        // -1 stands for not fired yet, as 0 would be a possible reading.
        qint64 firedAfter = -1;
        clock.singleShot(ms, &context, [&] { firedAfter = elapsed.elapsed(); });
        ASSERT_TRUE(zuno::testing::waitUntil([&] { return firedAfter >= 0; }));
        EXPECT_GE(firedAfter, ms);
    }
}

// The wall clock keeps a reading for the rest of its millisecond (local time is dear to make),
// never its time zone beyond it.
TEST(Clock, SystemClockNowIsTheLocalTimeOfTheMomentInTheZoneOfTheMoment)
{
    SystemClock clock;
    // Readings before and after enclose the clock's own, so a value kept for too long would fall
    // below the first.
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime now = clock.now();
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_EQ(now.timeSpec(), Qt::LocalTime);
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);

    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    const QByteArray zone = qgetenv("TZ");
    // A reading may be kept until its millisecond ends, so the zone is asked for only once the
    // next has begun.
    auto nextMillisecond = [] {
        const qint64 start = QDateTime::currentMSecsSinceEpoch();
        return zuno::testing::waitUntil([&] { return QDateTime::currentMSecsSinceEpoch() != start; });
    };
    // The sign in Etc/GMT-9 is reversed by convention: it lies nine hours ahead of UTC, 32400
    // seconds.
    for (const auto &[name, offset] : {std::pair{"UTC", 0}, std::pair{"Etc/GMT-9", 9 * 3600}}) {
        qputenv("TZ", name);
        ASSERT_TRUE(nextMillisecond());
        EXPECT_EQ(clock.now().offsetFromUtc(), offset) << name;
    }
    if (hadZone)
        qputenv("TZ", zone);
    else
        qunsetenv("TZ");
}

// A post runs on the main thread while its context lives; one whose context went before its
// turn is dropped. NowOnMain runs at once for a caller already there, later for others.
TEST(RunLoop, PostRunsOnlyWhileItsContextLives)
{
    auto kept = std::make_unique<QObject>();
    auto gone = std::make_unique<QObject>();
    auto owner = std::make_shared<int>(0);
    // Each post adds an amount of its own, so the sum tells which ran: 1 + 10 + 100 = 111. A run
    // off the main thread would add 1000000, and the dropped post 1000.
    std::atomic<int> ran{0};
    std::thread worker([&] {
        RunLoop::post(kept.get(), [&] { ran += RunLoop::isMainThread() ? 1 : 1000000; });
        RunLoop::post(gone.get(), [&] { ran += 1000; });
        RunLoop::post(std::weak_ptr<int>(owner), [&] { ran += 10; });
        RunLoop::post(
            std::weak_ptr<int>(owner), [&] { ran += 100; }, RunLoop::Hop::NowOnMain);
    });
    worker.join();
    EXPECT_EQ(ran.load(), 0) << "nothing runs before the main thread's turn";
    // The post for this context is already queued, and the context goes before the main thread has
    // served it.
    gone.reset();
    EXPECT_TRUE(zuno::testing::waitUntil([&] { return ran.load() == 111; }));

    bool now = false;
    RunLoop::post(
        kept.get(), [&] { now = true; }, RunLoop::Hop::NowOnMain);
    EXPECT_TRUE(now);
    RunLoop::post(std::weak_ptr<int>(owner), [&] { ran += 10000; });
    owner.reset();
    bool caughtUp = false;
    // Queued behind the dropped post, so once it has run, that post has had its turn and the sum
    // can be checked.
    RunLoop::runOnMainThread([&] { caughtUp = true; });
    EXPECT_TRUE(zuno::testing::waitUntil([&] { return caughtUp; }));
    EXPECT_EQ(ran.load(), 111) << "a post whose context or owner went before its turn ran";
}
