/*
 * Drives the outline controller's file system watch, first over a fake factory that counts and
 * records its streams, then over the real stream on a folder tree on disk. Each setup hands the
 * controller a small node tree whose data objects write what they are asked to a shared log. A
 * report thus shows up as log lines and, when the tree is reloaded, as a reset of the model.
 * Suspensions are counted, so every stop needs its own resumption unless a new start clears them.
 * Streams belong to the watch's thread, and tests that stop or resume from another thread wait
 * before they check the outcome.
 */
#include "packaging/outline/ui/tests/OutlineUiTestKit.h"
#include "testing/CallsFromOtherThreads.h"
#include "testing/Wait.h"

#include <QSignalSpy>
#include <QThread>
#include <thread>

#include <gtest/gtest.h>

using namespace zuno::packaging;
using namespace zuno::packaging::outlinetest;
using zuno::testing::waitUntil;

namespace {

// The controller's watch over a fake stream: root with the data nodes a and b.
class OutlineWatchTest : public ::testing::Test, public OutlineFixture {
protected:
    void SetUp() override
    {
        a = plainNode("a");
        dataA = std::make_shared<RecordingData>("a", &log);
        a->setDataObject(dataA);
        b = plainNode("b");
        dataB = std::make_shared<RecordingData>("b", &log);
        b->setDataObject(dataB);
        root = plainNode("", {a, b});
        controller.setContent(root);
    }

    FakeStreamFactory streams;
    std::shared_ptr<RecordingData> dataA, dataB;
    OutlineNodePtr a, b, root;
};

TEST_F(OutlineWatchTest, SuspensionsNestAndANewStartWatchesTheNewPaths)
{
    controller.startFileSystemMonitoring({"/p"});
    ASSERT_EQ(streams.made, 1);
    EXPECT_EQ(streams.lastLatency, 1.0);

    // The count of suspensions goes 1, 2, 1, 0. Only the last step makes a stream, the second one
    // in all.
    controller.stopFileSystemMonitoring();
    controller.stopFileSystemMonitoring();
    controller.restartFileSystemMonitoring();
    EXPECT_EQ(streams.live, 0) << "two suspensions, one resumption: still off";
    controller.restartFileSystemMonitoring();
    EXPECT_EQ(streams.live, 1);
    EXPECT_EQ(streams.made, 2);

    // A resumption too many leaves the count at 0, not below it, and keeps the live stream.
    controller.restartFileSystemMonitoring();
    EXPECT_EQ(controller.stopMonitoringQty(), 0);
    EXPECT_EQ(streams.made, 2) << "a stream exists already";

    // A new start does not wait for two resumptions: it clears the count, and its stream watches
    // the new path alone.
    controller.stopFileSystemMonitoring();
    controller.stopFileSystemMonitoring();
    controller.startFileSystemMonitoring({"/q"});
    EXPECT_EQ(controller.stopMonitoringQty(), 0);
    EXPECT_EQ(streams.live, 1);
    EXPECT_EQ(streams.last->paths, QStringList{"/q"});
}

TEST_F(OutlineWatchTest, AResumptionWithoutSuspensionMakesAMissingStream)
{
    // The refusal leaves the controller with paths but no stream. The resumption takes no paths
    // itself, so it works from the remembered ones.
    streams.refuse = true;
    controller.startFileSystemMonitoring({"/p"});
    streams.refuse = false;
    ASSERT_FALSE(controller.isWatching());
    controller.restartFileSystemMonitoring();
    EXPECT_EQ(controller.stopMonitoringQty(), 0);
    EXPECT_TRUE(controller.isWatching());

    ZUNOOutlineViewDelegate withoutPaths;
    withoutPaths.restartFileSystemMonitoring();
    EXPECT_FALSE(withoutPaths.isWatching());
}

TEST_F(OutlineWatchTest, TheControllersEndStopsTheStream)
{
    {
        // This controller's stream counts in the same factory, which outlives the inner scope and
        // can still be asked after the controller is gone.
        ZUNOOutlineViewDelegate other;
        other.startFileSystemMonitoring({"/p"});
        EXPECT_EQ(streams.live, 1);
    }
    EXPECT_EQ(streams.live, 0);
}

TEST_F(OutlineWatchTest, ReportsAreOfferedInFullAndReloadOnceWhenHandled)
{
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    controller.startFileSystemMonitoring({"/p"});
    struct Case {
        const char *name;
        bool suspended;
        bool aHandles;
        QStringList asked;
        int reloads;
    };
    // With no taker each of the two paths goes to a and then b, four lines in all. When a takes a
    // path, b is not asked about it, but the second path is still offered. Two handled paths make
    // one reload, not two.
    const Case cases[] = {
        {"suspended", true, true, {}, 0},
        {"none handled",
         false,
         false,
         {"a fileSystemChange /p/x/", "b fileSystemChange /p/x/", "a fileSystemChange /p/y/",
          "b fileSystemChange /p/y/"},
         0},
        {"handled", false, true, {"a fileSystemChange /p/x/", "a fileSystemChange /p/y/"}, 1},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        log.clear();
        resets.clear();
        dataA->handlesFileSystemChange = each.aHandles;
        if (each.suspended) {
            // What a stream stopped meanwhile may still hand over.
            controller.stopFileSystemMonitoring();
            controller.fileSystemEventsArrived({"/p/x/", "/p/y/"});
            // Ends the suspension and brings back a stream, which the next case needs to report
            // through.
            controller.restartFileSystemMonitoring();
        } else {
            streams.last->report({"/p/x/", "/p/y/"});
        }
        EXPECT_EQ(log, each.asked);
        EXPECT_EQ(resets.size(), each.reloads);
    }
}

TEST_F(OutlineWatchTest, AResumptionOnAnotherThreadMakesTheStreamOnTheWatchsThread)
{
    controller.startFileSystemMonitoring({"/p"});
    // The join comes before the check, so the stream was stopped by the call itself and not by
    // work left for this thread.
    std::thread worker([&] { controller.stopFileSystemMonitoring(); });
    worker.join();
    EXPECT_TRUE(streams.last->stopped) << "stopped at once";
    ASSERT_TRUE(waitUntil([&] { return streams.live == 0; })) << "deleted on its own thread";

    std::thread resumer([&] { controller.restartFileSystemMonitoring(); });
    resumer.join();
    // This thread has done nothing since the join, so a stream made here can only appear during
    // the wait below.
    EXPECT_EQ(streams.made, 1) << "not made on the resuming thread";
    ASSERT_TRUE(waitUntil([&] { return streams.live == 1; }));
    EXPECT_EQ(streams.last->thread(), QThread::currentThread());
}

// A stream is made with the watch's lock let go (the system's reads every folder below the
// paths): a thread that asks about the watch meanwhile has its answer.
TEST_F(OutlineWatchTest, AStreamIsMadeWithTheWatchsLockLetGo)
{
    zuno::testing::CallsFromOtherThreads calls;
    // The hook runs while the factory is making the stream, just when a held lock would keep
    // isWatching from answering.
    streams.onMake = [&] { calls.callWithin([&] { controller.isWatching(); }); };
    controller.startFileSystemMonitoring({"/p"});
    // Stopping and resuming covers the other way to a stream, hence two made in the end.
    controller.stopFileSystemMonitoring();
    controller.restartFileSystemMonitoring();
    // The hook refers to the local object calls, so it must go before that object does.
    streams.onMake = nullptr;
    EXPECT_EQ(streams.made, 2);
    EXPECT_EQ(calls.late(), 0) << "the watch's lock was held while the stream was made";
}

} // namespace

namespace {

// The controller's watch on the real stream, over two listed folders "pkg" and "other".
class OutlineWatchOnDiskTest : public ::testing::Test, public OutlineFixture {
protected:
    // The files exist before the folders are listed, and the reset counter is connected after
    // setContent, so reloads starts from 0 whatever setting the content does to the model.
    void SetUp() override
    {
        files.add({"pkg/one", "other/x"});
        pkg = listedFolder("pkg");
        other = listedFolder("other");
        root = plainNode("", {pkg, other});
        controller.setContent(root);
        connect();
        controller.startFileSystemMonitoring({files.root()});
    }

    FolderItemPtr listedFolder(const QString &name)
    {
        FolderItemPtr folder = ZUNOFolderItem::create();
        folder->updateWithPath(files.path(name));
        folder->setDataObject(std::make_shared<RecordingData>(name, &log));
        return folder;
    }
    void connect()
    {
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this] {
            ++reloads;
            // Once false the flag stays false, so a later reload cannot hide an earlier one on the
            // wrong thread.
            reloadedOnMain = reloadedOnMain && QThread::currentThread() == qApp->thread();
        });
    }
    // Turns the latency's clock while waiting.
    bool waitFor(const std::function<bool()> &condition)
    {
        return waitUntil(
            [&] {
                // Time for the latency passes only as this clock is advanced, so each poll moves
                // it. The thirty seconds are real time and bound the wait.
                clock.advance(100);
                return condition();
            },
            std::chrono::seconds(30));
    }
    bool asked(const QString &name) const
    {
        return log.contains(name + " fileSystemChange " + files.path(name) + u'/');
    }

    FileTree files;
    FolderItemPtr pkg, other;
    OutlineNodePtr root;
    int reloads = 0;
    bool reloadedOnMain = true;
};

TEST_F(OutlineWatchOnDiskTest, ANewFileReloadsAndAChangeOfContentsOnlyAsks)
{
    {
        // The block closes the file, so the new contents are written out before the wait begins.
        QFile file(files.path("pkg/one"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("changed");
    }
    ASSERT_TRUE(waitFor([&] { return asked("pkg"); }));
    EXPECT_EQ(reloads, 0) << "no entry was added or removed";

    files.add({"pkg/two"});
    ASSERT_TRUE(waitFor([&] { return reloads == 1; }));
    EXPECT_EQ(childTitles(pkg), files.listing("pkg"));
}

TEST_F(OutlineWatchOnDiskTest, ChangesDuringASuspensionAreNeverDeliveredAndADropsEndWatchesAgain)
{
    // A drop suspends and resumes on its own thread.
    std::thread drop([&] {
        // The file is added while no stream runs, and the stream made afterwards must not report
        // it.
        controller.stopFileSystemMonitoring();
        files.add({"pkg/during"});
        controller.restartFileSystemMonitoring();
    });
    drop.join();
    // The stream comes some time after the drop's thread has ended. A file added before that could
    // be missed.
    ASSERT_TRUE(waitFor([&] { return controller.isWatching(); }));

    files.add({"other/after"});
    // The question about other marks the point at which the log is searched for pkg, instead of a
    // fixed pause.
    ASSERT_TRUE(waitFor([&] { return asked("other"); }));
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(reloadedOnMain);
    EXPECT_FALSE(asked("pkg")) << log.join(" | ").toStdString();
}

} // namespace
