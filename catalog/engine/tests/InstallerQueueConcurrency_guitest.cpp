#include "catalog/engine/tests/QueueFixture.h"

#include "platform/RunLoop.h"

#include <thread>

namespace ovane::testing {
namespace {

using zuno::testing::waitUntil;

// Threads that the items' scripted runs start; joined before the queue goes.
class Workers {
public:
    ~Workers() { joinAll(); }
    void spawn(std::function<void()> work)
    {
        std::lock_guard lock(m_mutex);
        m_threads.emplace_back(std::move(work));
    }
    void joinAll()
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_mutex);
            threads.swap(m_threads);
        }
        for (auto &thread : threads)
            thread.join();
    }

private:
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
};

// How an item's run goes on its worker thread.
enum class Script { PendingThenEnd, End, EndAfterZoom };

TEST_F(QueueTest, RowsEndingOnManyThreadsStartEveryItemOnceAndInOrder)
{
    // A third of the items zoom to full before they end, and the next row starts only then:
    // the zoom's ticks run on a clock thirty times faster.
    fastClock.emplace(30);
    constexpr int Rounds = 6;
    constexpr int Items = 12;
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE(round);
        log = std::make_shared<ItemLog>();
        queue = InstallerQueueDelegate::create();
        Workers workers;
        QStringList expected;
        for (int id = 1; id <= Items; ++id) {
            const auto made = item(id);
            const auto script = Script((id + round) % 3);
            made->withProgress = script == Script::EndAfterZoom;
            made->onRun = [&workers, script](FakeQueueItem &self) {
                auto keep = std::static_pointer_cast<FakeQueueItem>(self.shared_from_this());
                workers.spawn([keep, script] {
                    if (script == Script::PendingThenEnd)
                        keep->turnPending();
                    keep->end();
                });
            };
            queue->addProcess(made);
            expected << QStringLiteral("run %1").arg(id);
            // The main thread keeps refreshing while rows end elsewhere.
            queue->plugin()->refreshTable();
            zuno::platform::RunLoop::runOnce();
        }
        const auto pane = queue->plugin();
        ASSERT_TRUE(waitUntil([&] { return pane->activeCount() == 0; }, std::chrono::seconds(60)))
            << pane->activeCount() << " rows unfinished; " << log->entries().join(", ").toStdString();
        EXPECT_EQ(log->matching(QStringLiteral("run")), expected);
        workers.joinAll();
        ASSERT_TRUE(waitUntil([&] { return !queue->runningProcess(); })) << "the run closed";
    }
}

} // namespace
} // namespace ovane::testing
