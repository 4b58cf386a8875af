#include "platform/RunLoop.h"
#include "platform/TrackedTask.h"
#include "testing/ManualClock.h"
#include "testing/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using zuno::platform::RunLoop;
using zuno::platform::TrackedTask;
using zuno::testing::waitUntil;

namespace {

// Whether the calls queued to the main thread before this one have been handled.
bool mainThreadCaughtUp()
{
    auto handled = std::make_shared<std::atomic<bool>>(false);
    RunLoop::runOnMainThread([handled] { *handled = true; });
    return waitUntil([&] { return handled->load(); });
}

} // namespace

TEST(TrackedTask, TheWorkAndWhatItCallsSeeTheCancel)
{
    std::atomic<bool> started{false};
    std::atomic<bool> sawMark{false};
    TrackedTask task([&](const TrackedTask::Mark &mark) {
        started = true;
        // Code deep in the work that was not handed the mark asks the thread.
        waitUntil([] { return TrackedTask::currentIsCancelled(); }, std::chrono::seconds(10));
        sawMark = mark.isCancelled();
    });
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    EXPECT_FALSE(task.hasEnded());
    EXPECT_FALSE(TrackedTask::currentIsCancelled()) << "no task runs on the main thread";
    task.cancel();
    ASSERT_TRUE(task.waitFor(10000));
    EXPECT_TRUE(task.hasEnded());
    EXPECT_TRUE(sawMark);
}

// A main-thread call of the work runs and is waited for; once the owner has cancelled on the
// main thread, it never runs, also when it was queued before the cancel.
TEST(TrackedTask, AMainThreadCallRunsUntilTheOwnerCancelsThere)
{
    std::atomic<bool> ran{false};
    std::atomic<bool> answered{false};
    TrackedTask served([&](const TrackedTask::Mark &mark) {
        answered = mark.runOnMainThreadAndWait([&] { ran = RunLoop::isMainThread(); });
    });
    ASSERT_TRUE(waitUntil([&] { return served.hasEnded(); }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(answered);

    ran = false;
    answered = true;
    std::promise<void> queued;
    TrackedTask cancelled([&](const TrackedTask::Mark &mark) {
        queued.set_value();
        answered = mark.runOnMainThreadAndWait([&] { ran = true; });
    });
    // The main thread turns no event loop until the cancel: the call cannot have run.
    ASSERT_EQ(queued.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    cancelled.cancel();
    ASSERT_TRUE(cancelled.waitFor(10000)) << "the cancel ends the wait of the work";
    ASSERT_TRUE(mainThreadCaughtUp());
    EXPECT_FALSE(ran);
    EXPECT_FALSE(answered);
}

// The bound runs on the process's clock. Work that is let go ends later on its own, holding
// what it captured: the owner's side is gone by then.
TEST(TrackedTask, ABoundedWaitEndsOnTheClockAndWorkLetGoEndsOnItsOwn)
{
    zuno::testing::ManualClock clock;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> heldByWork = held;
    std::promise<void> start;
    auto task =
        std::make_unique<TrackedTask>([&start, released, held = std::move(held)](const TrackedTask::Mark &) {
            start.set_value();
            released.wait(); // deaf to the cancel
        });
    // A cancel before the start would keep the work from running at all.
    ASSERT_EQ(start.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

    std::atomic<bool> waited{false};
    std::thread mover([&] {
        // The wait reads the clock when it begins and at least every 50 ms of real time.
        waitUntil(
            [&] {
                clock.advance(100);
                return waited.load();
            },
            std::chrono::seconds(10));
    });
    task->cancel();
    const bool ended = task->waitFor(1000);
    waited = true;
    mover.join();
    EXPECT_FALSE(ended);
    EXPECT_GE(clock.monotonicMs(), 1000);

    task->letGo();
    task.reset();
    EXPECT_FALSE(heldByWork.expired()) << "the work still holds its captures";
    release.set_value();
    EXPECT_TRUE(waitUntil([&] { return heldByWork.expired(); })) << "the work ended on its own";
}
