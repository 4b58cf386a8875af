#include "core/ZUNOProgressUpdater.h"
#include "platform/RunLoop.h"
#include "platform/Trace.h"
#include "testing/ManualClock.h"
#include "testing/Wait.h"

#include <QCoreApplication>
#include <future>
#include <gtest/gtest.h>

using namespace zuno::core;
using zuno::testing::ManualClock;

namespace {

// An updater ticked by the test itself against a clock that moves only when told.
class ProgressTest : public ::testing::Test {
protected:
    ProgressTest()
    {
        updater->setAutoProcess(false);
        updater->setNotifyProgressChange([this](ZUNOProgressUpdater &) { ++callbacks; });
    }
    // Callbacks still queued would reach a fixture that is gone.
    ~ProgressTest() override { deliverCallbacks(); }
    // Handles the progress callbacks queued to this (the main) thread.
    void deliverCallbacks() { QCoreApplication::sendPostedEvents(); }
    ZUNOProgressSegment &segment(size_t index) { return *updater->progressSegments().at(index); }

    ManualClock clock;
    std::shared_ptr<ZUNOProgressUpdater> updater = ZUNOProgressUpdater::create();
    int callbacks = 0;
};

// Whether another thread could take the lock now: the calling thread's own hold of a recursive
// lock would not show from there.
bool freeForAnotherThread(std::recursive_mutex &lock)
{
    return std::async(std::launch::async,
                      [&] {
                          const std::unique_lock probe(lock, std::try_to_lock);
                          return probe.owns_lock();
                      })
        .get();
}

} // namespace

TEST_F(ProgressTest, AnEstimatedSegmentSlowsPastHalfWayAndNeverPassesItsEnd)
{
    updater->start(); // no segments: one default segment, started
    ASSERT_EQ(updater->progressSegments().size(), 1u);
    clock.advance(15000);
    updater->process();
    EXPECT_DOUBLE_EQ(updater->currentProgressIndicatorValue(), 25.0);
    clock.advance(15000);
    updater->process();
    EXPECT_DOUBLE_EQ(updater->currentProgressIndicatorValue(), 50.0);
    for (int tick = 0; tick < 2000; ++tick) {
        clock.advance(30);
        updater->process();
    }
    EXPECT_GT(updater->currentProgressIndicatorValue(), 90.0);
    EXPECT_LT(updater->currentProgressIndicatorValue(), 100.0);

    ZUNOProgressSegment linear;
    linear.setIsEstimated(false);
    linear.start();
    clock.advance(90000);
    linear.process();
    EXPECT_DOUBLE_EQ(linear.currentValue(), 150.0) << "a segment that is not estimated passes its end";
}

TEST_F(ProgressTest, NextSegmentCorrectsTheRestAsInTheWorkedExample)
{
    updater->clearProgressSegments();
    for (int i = 0; i < 3; ++i)
        updater->addDefaultProgressSegment();
    updater->start();
    segment(0).setCurrentValue(60.0);
    clock.advance(90000);
    updater->nextSegment();

    EXPECT_EQ(updater->currentProgressSegmentIdx(), 1);
    EXPECT_DOUBLE_EQ(segment(1).timeToDestination(), 75.0);
    EXPECT_DOUBLE_EQ(segment(2).timeToDestination(), 75.0);
    EXPECT_DOUBLE_EQ(segment(1).destinationValue(), 140.0);
    EXPECT_DOUBLE_EQ(updater->getTotalProgressValue(), 300.0);
    updater->notifyAboutProgress();
    EXPECT_DOUBLE_EQ(updater->currentProgressIndicatorValue(), 20.0);

    // Past the last segment nextSegment changes nothing; the next tick appends a default one.
    updater->nextSegment();
    updater->nextSegment();
    EXPECT_EQ(updater->currentProgressSegmentIdx(), 3);
    updater->nextSegment();
    EXPECT_EQ(updater->currentProgressSegmentIdx(), 3);
    const double totalBefore = updater->getTotalProgressValue();
    updater->process();
    ASSERT_EQ(updater->progressSegments().size(), 4u);
    EXPECT_TRUE(segment(3).timeStarted().has_value());
    EXPECT_DOUBLE_EQ(updater->getTotalProgressValue(), totalBefore + 100.0);
}

TEST_F(ProgressTest, TheEstimateNeverDividesByZero)
{
    // Re-estimating before the segment has shown anything keeps its time.
    ZUNOProgressSegment fresh;
    fresh.setCurrentDesiredValue(40.0);
    EXPECT_DOUBLE_EQ(fresh.timeToDestination(), 60.0);
    EXPECT_DOUBLE_EQ(fresh.currentDesiredValue(), 40.0);

    // Showing 20 where 40 is wanted halves the time; 0 only stores the value.
    ZUNOProgressSegment behind;
    behind.setCurrentValue(20.0);
    behind.setCurrentDesiredValue(40.0);
    EXPECT_DOUBLE_EQ(behind.timeToDestination(), 30.0);
    behind.setCurrentDesiredValue(0.0);
    EXPECT_DOUBLE_EQ(behind.timeToDestination(), 30.0);

    // A time of 0 or less reaches the destination at the next tick.
    updater->start();
    updater->setTotalEstimatedTime(0.0);
    clock.advance(30);
    updater->process();
    EXPECT_DOUBLE_EQ(segment(0).currentValue(), 100.0);
    // Its end tells nothing about the later segments' estimates.
    updater->addDefaultProgressSegment();
    updater->nextSegment();
    EXPECT_DOUBLE_EQ(segment(1).timeToDestination(), 60.0);

    // A total of 0 shows 0.
    updater->clearProgressSegments();
    updater->addProgressSegmentWithDestinationValue(0.0, 10.0, true);
    updater->notifyAboutProgress();
    EXPECT_DOUBLE_EQ(updater->currentProgressIndicatorValue(), 0.0);
}

TEST_F(ProgressTest, ZoomReachesTheMaximumIn17TicksThenStopsAndResets)
{
    struct Case {
        double from;
        double after16;
        double after17;
    };
    for (const Case &c : {Case{0.0, 96.0, 102.0}, Case{40.0, 97.6, 101.2}}) {
        auto zoomed = ZUNOProgressUpdater::create();
        zoomed->setAutoProcess(false);
        zoomed->start();
        zoomed->progressSegments().at(0)->setIsEstimated(false);
        zoomed->progressSegments().at(0)->setCurrentValue(c.from);
        zoomed->notifyAboutProgress();
        ASSERT_DOUBLE_EQ(zoomed->lastProgressIndicatorValue(), c.from);

        int done = 0;
        zoomed->zoomTo100PercentAndNotify([&](ZUNOProgressUpdater &which) {
            EXPECT_EQ(&which, zoomed.get());
            EXPECT_TRUE(which.isStarted()) << "done runs before the stop";
            EXPECT_TRUE(freeForAnotherThread(which.monitor())) << "done runs without the monitor";
            ++done;
        });
        for (int tick = 0; tick < 16; ++tick)
            zoomed->process();
        EXPECT_NEAR(zoomed->currentProgressIndicatorValue(), c.after16, 1e-9) << c.from;
        EXPECT_EQ(done, 0);
        zoomed->process();
        EXPECT_NEAR(zoomed->currentProgressIndicatorValue(), c.after17, 1e-9) << c.from;
        EXPECT_EQ(done, 1);
        EXPECT_FALSE(zoomed->isStarted());
        EXPECT_FALSE(zoomed->zoomTo100Percent());
        EXPECT_EQ(zoomed->currentProgressSegmentIdx(), 0);
    }

    updater->start();
    updater->zoomTo100PercentWithoutNotify();
    for (int tick = 0; tick < 17; ++tick)
        updater->process();
    EXPECT_FALSE(updater->isStarted());
}

TEST_F(ProgressTest, IndeterminateAboveTheMaximumLessOne)
{
    updater->start();
    ZUNOProgressSegment &only = segment(0);
    only.setIsEstimated(false);
    const struct {
        double value;
        bool indeterminate;
    } steps[] = {{50.0, false}, {99.5, true}, {99.5, true}, {99.0, false}, {120.0, true}, {98.0, false}};
    for (const auto &step : steps) {
        only.setCurrentValue(step.value);
        updater->notifyAboutProgress();
        EXPECT_EQ(updater->isIndeterminate(), step.indeterminate) << step.value;
    }
    // Each change queued one callback to the main thread; the repeated value none.
    deliverCallbacks();
    EXPECT_EQ(callbacks, 5);
}

TEST_F(ProgressTest, SetProgressOnAnEmptyListOnlyAppendsASegment)
{
    updater->clearProgressSegments();
    updater->setProgress(40.0);
    ASSERT_EQ(updater->progressSegments().size(), 1u);
    EXPECT_DOUBLE_EQ(segment(0).currentDesiredValue(), 0.0);
    updater->setProgress(40.0);
    EXPECT_DOUBLE_EQ(segment(0).currentDesiredValue(), 40.0);
    updater->addProgress(5.0);
    EXPECT_DOUBLE_EQ(segment(0).currentDesiredValue(), 45.0);
}

TEST_F(ProgressTest, AZeroTimeSegmentIsRefused)
{
    zuno::platform::setTraceEnabled(false);
    updater->clearProgressSegments();
    updater->addProgressSegmentWithDestinationValue(50.0, 0.0, true);
    zuno::platform::setTraceEnabled(true);
    EXPECT_TRUE(updater->progressSegments().empty());

    // On a started updater the first segment added is started at once.
    updater->start();
    updater->clearProgressSegments();
    updater->addProgressSegmentWithDestinationValue(50.0, 5.0, false);
    EXPECT_TRUE(segment(0).timeStarted().has_value());
}

TEST_F(ProgressTest, NextSegmentWithIdDropsSegmentsUpToTheOneWithThatVeryIdentifier)
{
    const auto keep = std::make_shared<const QString>(QStringLiteral("install"));
    const auto sameText = std::make_shared<const QString>(QStringLiteral("install"));
    struct Case {
        const char *name;
        ZUNOProgressSegment::SegmentId id;
        size_t remaining;
    };
    for (const Case &c : {Case{"the very object", keep, 3}, Case{"equal text, other object", sameText, 1},
                          Case{"nobody's", std::make_shared<const QString>(), 1}}) {
        updater->clearProgressSegments();
        for (int i = 0; i < 4; ++i)
            updater->addDefaultProgressSegment();
        segment(2).setSegmentId(keep);
        updater->start();
        updater->nextSegmentWithId(c.id);
        EXPECT_EQ(updater->progressSegments().size(), c.remaining) << c.name;
        EXPECT_EQ(updater->currentProgressSegmentIdx(), 0) << c.name;
    }
}

TEST(ProgressUpdaterThread, TheProgressCallbackArrivesOnTheMainThread)
{
    auto updater = ZUNOProgressUpdater::create();
    std::atomic<int> calls{0};
    std::atomic<bool> offMainThread{false};
    updater->setNotifyProgressChange([&](ZUNOProgressUpdater &) {
        if (!zuno::platform::RunLoop::isMainThread())
            offMainThread = true;
        ++calls;
    });
    updater->start();
    zuno::testing::waitUntil([&] { return calls >= 2; }, std::chrono::seconds(10));
    updater->stop();
    EXPECT_GE(calls, 2);
    EXPECT_FALSE(offMainThread);
    EXPECT_GT(updater->currentProgressIndicatorValue(), 0.0);

    // Letting go of a running updater ends its tick thread.
    updater->start();
    std::weak_ptr<ZUNOProgressUpdater> weak = updater;
    updater.reset();
    // Queued callbacks hold it until they are delivered.
    EXPECT_TRUE(zuno::testing::waitUntil([&] { return weak.expired(); }, std::chrono::seconds(20)));
}

// The done callback ends a queue's row, which takes the queue's locks, while observers on other
// threads read the model under its monitor: the tick thread lets go of the monitor first.
TEST(ProgressUpdaterThread, TheZoomsEndRunsOnTheTickThreadWithoutTheMonitor)
{
    std::atomic<bool> onTickThread{false};
    std::atomic<bool> monitorFree{false};
    std::atomic<int> done{0};
    const auto updater = ZUNOProgressUpdater::create();
    updater->start();
    updater->zoomTo100PercentAndNotify([&](ZUNOProgressUpdater &which) {
        onTickThread = !zuno::platform::RunLoop::isMainThread();
        monitorFree = freeForAnotherThread(which.monitor());
        ++done;
    });
    ASSERT_TRUE(zuno::testing::waitUntil([&] { return done > 0; }, std::chrono::seconds(10)));
    EXPECT_TRUE(onTickThread);
    EXPECT_TRUE(monitorFree);
    EXPECT_TRUE(zuno::testing::waitUntil([&] { return !updater->isStarted(); }));
    EXPECT_EQ(done, 1);
}
