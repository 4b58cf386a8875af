#include "platform/QueuedCallInbox.h"
#include "testing/Wait.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

using zuno::platform::QueuedCallInbox;
using zuno::testing::scaled;
using zuno::testing::waitUntil;

// A worker's inbox: a call queued while it lives runs on the worker's thread; one still queued
// when the inbox goes is dropped with it, and one queued afterwards is refused.
TEST(QueuedCallInbox, CallsReachTheWorkerOnlyWhileItsInboxLives)
{
    std::optional<QueuedCallInbox::Address> address;
    std::atomic<bool> published{false};
    std::atomic<bool> served{false};
    std::promise<void> secondQueued;
    std::atomic<int> ran{0};
    std::thread::id ranOn;
    std::thread worker([&, queued = secondQueued.get_future()] {
        QueuedCallInbox inbox;
        address = inbox.address();
        published = true;
        waitUntil([&] { return ran == 1; });
        served = true;
        // No longer served: the second call is still queued when the inbox goes.
        queued.wait_for(scaled(std::chrono::seconds(30)));
    });
    ASSERT_TRUE(waitUntil([&] { return published.load(); }));
    EXPECT_TRUE(address->queueCall([&] {
        ranOn = std::this_thread::get_id();
        ++ran;
    }));
    EXPECT_TRUE(waitUntil([&] { return served.load(); }));
    EXPECT_TRUE(address->queueCall([&] { ++ran; }));
    secondQueued.set_value();
    const std::thread::id workerId = worker.get_id();
    worker.join();

    EXPECT_EQ(ranOn, workerId);
    EXPECT_FALSE(address->queueCall([&] { ++ran; })) << "the inbox has gone";
    EXPECT_EQ(ran, 1) << "the call still queued went with the inbox";
}
