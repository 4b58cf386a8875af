/*
 * Drives an installer queue with scripted items and checks when items start, what a run carries
 * from one item to the next, and what stays listed or gets posted as rows end or are killed. The
 * tests end items or turn them pending by hand, so the queue moves on at points they pick. They
 * then wait for the next item's run before looking further, since a start can come later than the
 * call that allows it. Rows are addressed by place from 0, so in the burst test item 2 is row 1.
 */
#include "catalog/engine/tests/QueueFixture.h"

#include "catalog/sdk/LocalizedStrings.h"
#include "testing/CallsFromOtherThreads.h"
#include "testing/ManualClock.h"

namespace ovane::testing {
namespace {

using zuno::testing::waitUntil;

TEST_F(QueueTest, ItemsOfABurstRunOneAfterAnotherInTheOrderAdded)
{
    const auto first = add(1);
    const auto second = add(2);
    const auto third = add(3);
    ASSERT_TRUE(ran(*first));
    EXPECT_TRUE(row(1)->isWaiting());
    EXPECT_TRUE(row(2)->isWaiting());
    EXPECT_EQ(second->runs, 0);

    // This end lets one item go, not both: the second has run while the third's count is still 0.
    first->end();
    ASSERT_TRUE(ran(*second));
    EXPECT_EQ(third->runs, 0);
    second->end();
    ASSERT_TRUE(ran(*third));
    third->end();
    ASSERT_TRUE(waitUntil([&] { return row(2)->hasFinished(); }));

    EXPECT_EQ(log->matching(QStringLiteral("run")), QStringList({"run 1", "run 2", "run 3"}));
    QList<qint64> listed;
    for (const auto &each : queue->plugin()->processes())
        listed << each->entityID();
    EXPECT_EQ(listed, QList<qint64>({1, 2, 3}));
}

// A pending row has not ended, yet it gives up its hold on the queue, so the second item runs
// without any end() on the first.
TEST_F(QueueTest, AnItemAddedWhileTheCurrentRowIsPendingStartsAtOnce)
{
    const auto first = add(1);
    ASSERT_TRUE(ran(*first));
    first->turnPending();
    const auto second = add(2);
    ASSERT_TRUE(ran(*second));
    EXPECT_TRUE(row(0)->isPending());
}

TEST_F(QueueTest, APendingRowEndingBesideARunningOneStartsTheNext)
{
    const auto first = add(1);
    ASSERT_TRUE(ran(*first));
    first->turnPending();
    const auto second = add(2);
    ASSERT_TRUE(ran(*second));
    const auto third = add(3);
    // The queue gets time to act before the count is read. Checked at once, a 0 could just mean
    // that a wrong start had not happened yet.
    settle();
    EXPECT_EQ(third->runs, 0) << "the running second row holds the third back";

    first->end();
    ASSERT_TRUE(ran(*third));
    EXPECT_FALSE(row(1)->hasFinished());
}

// A request is matched by id and display type together: 5 with "Mac App" is active, while 5 with
// "Ebook" and 6 with "Mac App" are not.
TEST_F(QueueTest, TheSameItemIsIgnoredWhileItsRowIsUnfinished)
{
    const auto first = add(5);
    const auto active = [&] { return queue->containsActiveID(5, QStringLiteral("Mac App")); };
    EXPECT_TRUE(active()) << "running";
    EXPECT_FALSE(queue->containsActiveID(5, QStringLiteral("Ebook")));
    EXPECT_FALSE(queue->containsActiveID(6, QStringLiteral("Mac App")));
    const auto waiting = add(7);
    EXPECT_TRUE(queue->containsActiveID(7, QStringLiteral("Mac App"))) << "waiting";
    ASSERT_TRUE(ran(*first));
    first->turnPending();
    EXPECT_TRUE(active()) << "pending";
    first->end();
    ASSERT_TRUE(waitUntil([&] { return !active(); })) << "finished rows do not hold a new request back";
}

TEST_F(QueueTest, UserLevelMdmIsEnabledOncePerRun)
{
    zuno::testing::ManualClock clock; // the enabler's answer pauses on it
    const auto first = item(1);
    first->setEnableUserLevelMdm(true);
    // Reported from inside run(), so before the end() that lets the second item start and find its
    // own flag cleared.
    first->onRun = [](FakeQueueItem &self) { self.userLevelMdmInstallationCompleted(); };
    const auto second = item(2);
    second->setEnableUserLevelMdm(true);
    queue->addProcess(first);
    queue->addProcess(second);
    ASSERT_TRUE(ran(*first));
    first->end();
    ASSERT_TRUE(ran(*second));
    EXPECT_FALSE(second->enableUserLevelMdm()) << "an earlier item of the run enabled it";
    EXPECT_TRUE(queue->userLevelMdmEnabled());
    second->end();
    ASSERT_TRUE(waitUntil([&] { return !queue->userLevelMdmEnabled(); })) << "the run closed";

    // Added after the wait above, because an item added earlier would still belong to the old run
    // and lose its flag like the second.
    const auto third = item(3);
    third->setEnableUserLevelMdm(true);
    queue->addProcess(third);
    ASSERT_TRUE(ran(*third));
    EXPECT_TRUE(third->enableUserLevelMdm()) << "the next run starts over";
}

TEST_F(QueueTest, TheInventoryRequestWaitsUntilTheRunIsDrained)
{
    const auto first = item(1);
    first->askForInventory();
    queue->addProcess(first);
    ASSERT_TRUE(ran(*first));
    // Added before the first item ends, so the queue is not empty at that end and the request has
    // to outlast it.
    const auto second = add(2);
    first->end();
    ASSERT_TRUE(ran(*second));
    EXPECT_TRUE(queue->kesmarRequired()) << "items keep arriving";
    second->end();
    ASSERT_TRUE(waitUntil([&] { return !queue->kesmarRequired(); }));
    ASSERT_TRUE(waitUntil([&] { return !posted(StatusLabelClearNotification).isEmpty(); }));
}

TEST_F(QueueTest, AfterARunTheTitlesAndCountsSumUpTheOutcomes)
{
    const auto good = add(1);
    const auto bad = add(2);
    const auto stopped = add(3);
    ASSERT_TRUE(ran(*good));
    good->end();
    ASSERT_TRUE(ran(*bad));
    // The text must be in place before end(), which passes no error here: the text alone makes
    // this row count as failed.
    bad->errorText = QStringLiteral("Error: disk full");
    bad->end();
    ASSERT_TRUE(ran(*stopped));
    stopped->turnPending();
    // Drops what the first two rows posted, so that the notifications checked below stem from the
    // last row's stop.
    clearPosted();
    row(2)->safeKill(); // a pending row stops without a question
    const auto pane = queue->plugin();
    ASSERT_TRUE(waitUntil(
        [&] { return pane->activeCount() == 0 && !posted(UpdateProgressStatusNotification).isEmpty(); }));

    EXPECT_EQ(pane->succeededCount(), 1);
    EXPECT_EQ(pane->errorCount(), 2) << "a cancelled row counts as failed";
    EXPECT_EQ(pane->title(), localizedString(QStringLiteral("COMPLETED")));
    EXPECT_EQ(pane->subtitle(), QStringLiteral("1 succeeded, 2 failed"));
    const auto ups = posted(UpdateProgressStatusNotification);
    // With nothing left to run, the last report names no item and the button's count is 0. While
    // an item runs, the report carries that item as its object.
    EXPECT_EQ(ups.last().object, nullptr);
    const auto pbu = posted(ProgressButtonUpdateNotification);
    ASSERT_FALSE(pbu.isEmpty());
    EXPECT_EQ(pbu.last().value, QVariant(qint32(0)));
}

// An empty pane gives an empty subtitle. After one success the failed part is left out rather than
// shown as a zero.
TEST_F(QueueTest, CompletedSubtitleNamesOnlyTheCountsThatAreThere)
{
    const auto pane = queue->plugin();
    EXPECT_EQ(pane->completedSubtitle(), QString());
    const auto only = add(1);
    ASSERT_TRUE(ran(*only));
    only->end();
    ASSERT_TRUE(waitUntil([&] { return pane->succeededCount() == 1; }));
    EXPECT_EQ(pane->completedSubtitle(), QStringLiteral("1 succeeded"));
}

TEST_F(QueueTest, RemovingTheLastRowPostsClearEndingARowNeverDoes)
{
    const auto only = add(1);
    ASSERT_TRUE(ran(*only));
    only->end();
    ASSERT_TRUE(waitUntil(
        [&] { return row(0)->hasFinished() && !posted(UpdateProgressStatusNotification).isEmpty(); }));
    // A clear notification that came late would slip past the next check without this pause.
    settle();
    EXPECT_TRUE(posted(ProgressButtonClearNotification).isEmpty());
    EXPECT_EQ(queue->plugin()->count(), 1) << "finished rows stay listed";

    row(0)->safeKill();
    ASSERT_TRUE(waitUntil([&] { return !posted(ProgressButtonClearNotification).isEmpty(); }));
    EXPECT_EQ(queue->plugin()->count(), 0);
}

// Covers a finished, a running and a waiting row. The log is read right after the call, so the
// kills must be done when it returns, and item 3 gets one although it has not run.
TEST_F(QueueTest, KillAllProcessesKillsEveryRowInListOrder)
{
    const auto finished = add(1);
    ASSERT_TRUE(ran(*finished));
    finished->end();
    const auto running = add(2);
    add(3);
    ASSERT_TRUE(ran(*running));
    clearPosted();

    queue->killAllProcesses();
    EXPECT_EQ(log->matching(QStringLiteral("kill")), QStringList({"kill 1", "kill 2", "kill 3"}));
    EXPECT_EQ(queue->plugin()->count(), 0);
    EXPECT_TRUE(posted(ProgressButtonClearNotification).isEmpty()) << "emptied without a notification";
}

TEST_F(QueueTest, KillAllProcessesLetsTheRowsGoAfterThePanesLock)
{
    zuno::testing::CallsFromOtherThreads calls;
    const auto finished = add(1);
    ASSERT_TRUE(ran(*finished));
    finished->end();
    ASSERT_TRUE(waitUntil([&] { return row(0)->hasFinished(); }));
    // The finished row's last handle is the pane's list. What goes with the row (its view, on
    // the main thread at once) reads the pane from another thread, as an item's end waits for
    // its worker.
    QObject whileTheTestRuns;
    // The context object is declared after calls, so it is destroyed first and cuts this
    // connection before the lambda's target goes.
    QObject::connect(row(0)->statusLabelView(), &QObject::destroyed, &whileTheTestRuns,
                     [&] { calls.callWithin([&] { queue->plugin()->count(); }); });

    queue->killAllProcesses();
    // One call made shows that the view was destroyed inside killAllProcesses. If the list were
    // emptied under the pane's lock, count() on the other thread would have to wait for it and be
    // late.
    EXPECT_EQ(calls.made(), 1) << "the row went with the list";
    EXPECT_EQ(calls.late(), 0) << "the pane's lock was held while the row went";
    EXPECT_TRUE(waitUntil([&] { return calls.allEnded(); }));
}

// The item waiting for an invitation does not hold the second one back. The retry runs it again
// before returning, so its count goes from 1 to 2 while the plainly running item stays at 1.
TEST_F(QueueTest, RetryRunsOnlyTheItemsWaitingForAnInvitation)
{
    const auto waiting = add(1);
    ASSERT_TRUE(ran(*waiting));
    waiting->waitForInvitation();
    const auto other = add(2);
    ASSERT_TRUE(ran(*other));

    queue->retryTasksPendingVpp();
    EXPECT_EQ(waiting->runs, 2);
    EXPECT_EQ(other->runs, 1);
}

} // namespace
} // namespace ovane::testing
