/*
 * Exercises who a notification centre calls, when and on which thread: filters by name and sender,
 * observers added or removed during a delivery, receivers that are destroyed, and a removal that
 * meets a running handler. Handlers run inside post on the posting thread, so a test can read its
 * counters as soon as post returns; where handlers run on other threads, the counters are atomic
 * and are checked after the joins. Removal waits for a handler running on another thread, yet a
 * handler may remove itself.
 */
#include "platform/NotificationCenter.h"
#include "testing/CallsFromOtherThreads.h"
#include "testing/Wait.h"

#include <QObject>
#include <QStringList>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace zuno::platform;

TEST(NotificationCenter, DeliversByNameAndSender)
{
    NotificationCenter center;
    int a = 0, b = 0;
    QStringList seen;
    // Only the addresses of these two count. Both hold 0, so a comparison by value would take one
    // sender for the other.
    const int senderA = 0, senderB = 0;
    center.addObserver("n-1-stdout", nullptr,
                       [&](const Notification &n) { seen << n.userInfo.value("line").toString(); });
    center.addObserver("n-1-stdout", &senderA, [&](const Notification &) { ++a; });
    center.addObserver("", &senderB, [&](const Notification &) { ++b; });

    center.post("n-1-stdout", &senderA, {{"line", "one"}});
    center.post("n-1-stdout", &senderB, {{"line", "two"}});
    // This post reaches the observer of senderB alone, since the other two ask for another name.
    // With the post of "two" before it, b comes to 2.
    center.post("other", &senderB);
    EXPECT_EQ(seen, (QStringList{"one", "two"}));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
}

TEST(NotificationCenter, RemovalDuringDeliveryStopsLaterObservers)
{
    NotificationCenter center;
    int first = 0, second = 0;
    // Both tokens are declared ahead of the handler, which captures them by reference and reads
    // them at the first post, when both have been assigned.
    NotificationCenter::Token secondToken = 0;
    NotificationCenter::Token firstToken = 0;
    firstToken = center.addObserver("x", nullptr, [&](const Notification &) {
        ++first;
        center.removeObserver(firstToken);  // itself
        center.removeObserver(secondToken); // one not yet called
    });
    secondToken = center.addObserver("x", nullptr, [&](const Notification &) { ++second; });
    // The first post calls the first handler, which takes out both observers, so the second is
    // skipped although it was registered when the post began. The next post finds nobody to call.
    center.post("x");
    center.post("x");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST(NotificationCenter, ObserverAddedDuringDeliveryWaitsForTheNextPost)
{
    NotificationCenter center;
    int late = 0;
    center.addObserver("x", nullptr, [&](const Notification &) {
        center.addObserver("x", nullptr, [&](const Notification &) { ++late; });
    });
    center.post("x");
    EXPECT_EQ(late, 0);
    // This post calls the observer added by the first one and adds another, which must wait in its
    // turn, so late is 1 and not 2.
    center.post("x");
    EXPECT_EQ(late, 1);
}

TEST(NotificationCenter, TwoThreadsPostingDeliverOnTheirOwnThreads)
{
    NotificationCenter center;
    std::atomic<int> count{0};
    std::atomic<int> wrongThread{0};
    center.addObserver("tick", nullptr, [&](const Notification &n) {
        // The poster sends a hash of its thread id along, which the handler compares with that of
        // the thread it runs on.
        const auto poster = n.userInfo.value("thread").toULongLong();
        if (poster != std::hash<std::thread::id>{}(std::this_thread::get_id()))
            ++wrongThread;
        ++count;
    });
    auto poster = [&] {
        const auto id = qulonglong(std::hash<std::thread::id>{}(std::this_thread::get_id()));
        for (int i = 0; i < 1000; ++i)
            center.post("tick", nullptr, {{"thread", id}});
    };
    // Two posters with 1000 posts each must give 2000 calls; a lower count would mean that a
    // delivery was lost while both were posting.
    std::thread t1(poster), t2(poster);
    t1.join();
    t2.join();
    EXPECT_EQ(count.load(), 2000);
    EXPECT_EQ(wrongThread.load(), 0);
}

TEST(NotificationCenter, ObserverWhoseReceiverIsGoneIsNeverCalled)
{
    NotificationCenter center;
    int live = 0, gone = 0;
    QObject keeper;
    auto receiver = std::make_unique<QObject>();
    center.addObserver("x", nullptr, &keeper, [&](const Notification &) { ++live; });
    center.addObserver("x", nullptr, receiver.get(), [&](const Notification &) { ++gone; });
    center.post("x");
    // No token is removed here: the end of the receiver is enough. The other observer is called by
    // all three posts, this one only by the post before the reset.
    receiver.reset();
    center.post("x");
    center.post("x");
    EXPECT_EQ(live, 3);
    EXPECT_EQ(gone, 1);
}

TEST(NotificationCenter, RemovalWaitsForAHandlerRunningOnAnotherThread)
{
    using namespace std::chrono_literals;
    using zuno::testing::waitUntil;
    NotificationCenter center;
    std::atomic<bool> inside{false}, release{false};
    const auto token = center.addObserver("x", nullptr, [&](const Notification &) {
        inside = true;
        // Holds the handler inside until release is set; the limit keeps a failing test from
        // hanging.
        waitUntil([&] { return release.load(); }, 10s);
        inside = false;
    });
    std::thread poster([&] { center.post("x"); });
    // The removal may start only once the handler is running, or it would have nothing to wait
    // for.
    const bool entered = waitUntil([&] { return inside.load(); });

    std::atomic<bool> removed{false};
    bool removedWhileInside = false;
    std::thread remover([&] {
        center.removeObserver(token);
        removedWhileInside = inside.load();
        removed = true;
    });
    // Gives a removal that does not wait 200 ms to show itself. When all is well this runs to its
    // limit, and only then is the handler let go.
    const bool returnedEarly = waitUntil([&] { return removed.load(); }, 200ms);
    release = true;
    poster.join();
    remover.join();
    EXPECT_TRUE(entered);
    EXPECT_FALSE(returnedEarly) << "removal returned while the handler ran";
    EXPECT_FALSE(removedWhileInside);
    EXPECT_TRUE(removed.load());
}

// What a removed observer's handler held goes with the centre's lock let go: its end may reach
// the centre, here from another thread as an object that waits for its worker would.
TEST(NotificationCenter, ARemovedHandlersCapturesGoAfterTheLock)
{
    NotificationCenter center;
    zuno::testing::CallsFromOtherThreads calls;
    // A shared_ptr runs its deleter even when it holds null, so the last copy to go makes the
    // call.
    std::shared_ptr<void> callsAtItsEnd(nullptr,
                                        [&](void *) { calls.callWithin([&] { center.post("y"); }); });
    const auto token = center.addObserver("x", nullptr, [callsAtItsEnd](const Notification &) {});
    callsAtItsEnd.reset(); // the handler holds the last handle
    center.removeObserver(token);
    // A call made by now shows that the removal itself destroyed the handler, rather than leaving
    // that to the end of the centre.
    EXPECT_EQ(calls.made(), 1);
    EXPECT_EQ(calls.late(), 0) << "the centre's lock was held while the handler went";
}
