#include "platform/TaskPool.h"
#include "platform/TrackedTask.h"
#include "testing/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

using zuno::platform::TaskPool;
using zuno::platform::TrackedTask;
using zuno::testing::waitUntil;

namespace {

// Work that holds its worker until the test opens the gate.
struct PoolGate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::atomic<int> entered{0};

    std::function<void(const TrackedTask::Mark &)> work()
    {
        return [this](const TrackedTask::Mark &) {
            ++entered;
            opened.wait();
        };
    }
};

} // namespace

// The bound holds: work past it waits in line and starts when a worker is free; the pool's
// end runs what is still in line before it joins its workers.
TEST(TaskPool, WorkPastTheBoundWaitsInLineAndThePoolsEndRunsIt)
{
    PoolGate gate;
    std::atomic<int> laterRan{0};
    {
        TaskPool pool(2);
        TrackedTask first(pool, gate.work());
        TrackedTask second(pool, gate.work());
        TrackedTask third(pool, gate.work());
        ASSERT_TRUE(waitUntil([&] { return gate.entered.load() == 2; }));
        EXPECT_EQ(pool.threadCount(), 2);
        EXPECT_FALSE(third.hasEnded());
        gate.open.set_value();
        ASSERT_TRUE(third.waitFor(10000));
        EXPECT_EQ(gate.entered.load(), 3);
        EXPECT_EQ(pool.threadCount(), 2) << "free workers serve the line; none is added";
        for (int i = 0; i < 5; ++i)
            pool.run([&] { ++laterRan; });
    }
    EXPECT_EQ(laterRan.load(), 5);
}

// A cancel that comes while the work waits in line: the work never starts, what it captured
// goes at once, and the owner's end does not wait for a worker.
TEST(TaskPool, WorkCancelledInLineNeverStarts)
{
    PoolGate gate;
    TaskPool pool(1);
    TrackedTask busy(pool, gate.work());
    ASSERT_TRUE(waitUntil([&] { return gate.entered.load() == 1; }));

    std::atomic<bool> ran{false};
    auto captured = std::make_shared<int>(0);
    const std::weak_ptr<int> heldByWork = captured;
    auto queued = std::make_unique<TrackedTask>(
        pool, [&ran, captured = std::move(captured)](const TrackedTask::Mark &) { ran = true; });
    queued->cancel();
    EXPECT_TRUE(queued->hasEnded());
    EXPECT_TRUE(heldByWork.expired());
    auto unwaited = std::make_unique<TrackedTask>(pool, [&ran](const TrackedTask::Mark &) { ran = true; });
    unwaited.reset(); // would hang here if it waited for the busy worker

    gate.open.set_value();
    ASSERT_TRUE(busy.waitFor(10000));
    std::atomic<bool> after{false};
    TrackedTask last(pool, [&](const TrackedTask::Mark &) { after = true; });
    ASSERT_TRUE(last.waitFor(10000));
    EXPECT_TRUE(after);
    EXPECT_FALSE(ran) << "cancelled work ran";
}

// The owner's last handle may go inside the work (an owner kept alive by what the work
// captured): that end must not wait for itself.
TEST(TaskPool, WorkMayEndItsOwnTask)
{
    struct Owner {
        std::unique_ptr<TrackedTask> task;
    };
    auto owner = std::make_shared<Owner>();
    std::promise<void> handedOver;
    std::shared_future<void> ownerReady = handedOver.get_future().share();
    std::atomic<bool> finished{false};
    owner->task =
        std::make_unique<TrackedTask>([&finished, ownerReady, owner](const TrackedTask::Mark &) mutable {
            ownerReady.wait();
            owner.reset(); // the last handle: the task ends here, on its own worker
            finished = true;
        });
    const std::weak_ptr<Owner> watched = owner;
    owner.reset();
    handedOver.set_value();
    EXPECT_TRUE(waitUntil([&] { return finished.load() && watched.expired(); }));
}
