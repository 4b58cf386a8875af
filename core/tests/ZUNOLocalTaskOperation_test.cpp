#include "core/ZUNOLocalTask.h"
#include "core/ZUNOLocalTaskOperation.h"
#include "core/ZUNOTaskRunner.h"
#include "platform/OperationQueue.h"
#include "testing/FakeTool.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"

#include <atomic>
#include <csignal>
#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::core;

namespace {

class OperationInRoot : public zuno::testing::TempRootTest {
protected:
    // A pipeline of "/bin/sleep 30" and a fake tool that must never run.
    std::shared_ptr<ZUNOLocalTaskOperation> sleepThenNext()
    {
        const auto tasks = runner->buildTasksFromArray(QStringList{"/bin/sleep", "30", "|", next.path()});
        return runner->taskOperationForTasks(tasks);
    }

    std::shared_ptr<ZUNOTaskRunner> runner = std::make_shared<ZUNOTaskRunner>();
    zuno::testing::FakeTool next{root.path(), QStringLiteral("next"), "never\n"};
    platform::OperationQueue queue;
};

} // namespace

TEST_F(OperationInRoot, CancelledBeforeStartRunsNothing)
{
    const auto operation = sleepThenNext();
    QStringList changes;
    operation->addObserver([&](const QString &key) { changes << key; });
    operation->cancel();
    queue.addOperation(operation);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(operation->isFinished());
    EXPECT_FALSE(operation->isExecuting());
    EXPECT_EQ(operation->localTasks().front()->lastReturnCode(), -1);
    EXPECT_FALSE(next.ran());
    EXPECT_EQ(changes, (QStringList{"isExecuting", "isFinished"}));
}

TEST_F(OperationInRoot, CancelDuringALongCommandEndsItAndSkipsTheRest)
{
    const auto operation = sleepThenNext();
    std::atomic<bool> started{false};
    runner->setNotifyStartSelector([&] { started = true; });
    queue.addOperation(operation);
    ASSERT_TRUE(zuno::testing::waitUntil([&] { return started.load(); }));
    EXPECT_TRUE(operation->isExecuting());

    ::testing::internal::CaptureStderr();
    operation->cancel();
    queue.waitUntilAllOperationsAreFinished();
    const std::string traces = ::testing::internal::GetCapturedStderr();

    EXPECT_TRUE(operation->isFinished());
    EXPECT_EQ(operation->localTasks().front()->lastReturnCode(), SIGTERM);
    EXPECT_TRUE(runner->isCanceled());
    EXPECT_FALSE(next.ran());
    EXPECT_NE(traces.find(" --> Canceling current task!"), std::string::npos) << traces;
}

TEST_F(OperationInRoot, MissingCommandStillFinishesWithATrace)
{
    const auto operation =
        runner->taskOperationForTasks(runner->buildTasksFromArray(QStringList{"/nonexistent/cmd"}));
    ::testing::internal::CaptureStderr();
    queue.addOperation(operation);
    queue.waitUntilAllOperationsAreFinished();
    const std::string traces = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(operation->isFinished());
    EXPECT_NE(traces.find(" --> Unable to complete command operation: Task executable path not found: "
                          "'/nonexistent/cmd'"),
              std::string::npos)
        << traces;
}

TEST(ZUNOOperation, MainRunsTheWorkAndSwallowsNamedExceptions)
{
    class Throwing : public ZUNOOperation {
    public:
        void performOperation() override
        {
            ++runs;
            throw ZUNOException(QStringLiteral("Boom"), QStringLiteral("swallowed"));
        }
        int runs = 0;
    } operation;
    operation.main();
    EXPECT_EQ(operation.runs, 1);
    EXPECT_FALSE(operation.isFinished()); // the exception skipped completeOperation

    class Plain : public ZUNOOperation {
    } plain;
    plain.main();
    EXPECT_TRUE(plain.isFinished());
    EXPECT_FALSE(plain.isExecuting());
}
