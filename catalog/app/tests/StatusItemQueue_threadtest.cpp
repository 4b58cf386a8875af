// The toolbar's status item beside a real installer queue, with threads: a policy's row reports
// the run's progress to the status item on the main thread while the progress model's tick
// thread zooms the bar to full and, at its end, moves the queue on. The ThreadSanitizer stage
// of scripts/test runs this program: it reports two threads taking the same locks in opposite
// orders even when their timing never lets them deadlock.
#include "catalog/app/OVITunesToolBarItem.h"
#include "catalog/engine/InstallerQueue.h"
#include "catalog/engine/InstallerQueueDelegate.h"
#include "catalog/engine/InstallerQueueProcessBinder.h"
#include "catalog/engine/ZUNOPolicyTrigger.h"
#include "catalog/sdk/LocalizedStrings.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "core/ZUNOProgressUpdater.h"
#include "daemonlink/ZUNODaemonMessages.h"
#include "platform/NotificationCenter.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"
#include "testing/catalog/FakeAppServices.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace ovane {
namespace {

namespace dl = zuno::daemonlink;
using zuno::testing::waitUntil;

class StatusItemBesideTheQueue : public zuno::testing::TempRootTest {
protected:
    ~StatusItemBesideTheQueue() override
    {
        queue.reset();
        // Rows, items and views go on the main thread; let the queued releases run.
        waitUntil([] { return false; }, std::chrono::milliseconds(50));
    }
    // One of the daemon's responses about the policy, as the daemon link posts it.
    static void respond(const ZUNOPolicyTrigger &policy, const QString &type)
    {
        zuno::platform::NotificationCenter::defaultCenter().post(DaemonMessageNotification, nullptr,
                                                                 {{dl::ResponseTypeKey, type},
                                                                  {dl::EntityTypeKey, policy.entityType()},
                                                                  {dl::RequestTypeKey, policy.requestType()},
                                                                  {dl::EntityIdKey, policy.entityId()},
                                                                  {dl::ProcessIdKey, 4242}});
    }

    zuno::testing::FakeAppServices services;
    OVITunesToolBarItem status;
    std::shared_ptr<InstallerQueueDelegate> queue = InstallerQueueDelegate::create();
};

TEST_F(StatusItemBesideTheQueue, followsAPolicyWhoseBarZoomsToFullAsTheQueueMovesOn)
{
    const StatusItemModel &shown = status.model();
    const auto policy = ZUNOPolicyTrigger::withID(12);
    queue->addProcess(policy);
    const auto row = queue->plugin()->processes().value(0);
    ASSERT_TRUE(row);
    ASSERT_TRUE(waitUntil([&] { return policy->isRegistered(); })) << "the run was handed over";
    respond(*policy, dl::MessageReceivedResponse);
    respond(*policy, dl::StartedResponse);

    // The row passes each change of the run's progress to the status item, whose bar follows.
    ASSERT_TRUE(waitUntil([&] {
        return shown.barVisible() && !shown.barIndeterminate() && shown.barValue() > 0.0;
    })) << "bar value "
        << shown.barValue();

    // The run's end: the bar zooms to full on the tick thread, whose last tick ends the row and
    // closes the queue's run while the row's progress reports still reach the status item.
    respond(*policy, dl::FinishedResponse);
    ASSERT_TRUE(waitUntil([&] {
        return row->statusLabelView()->text().endsWith(localizedString(QStringLiteral("PROCESS_SUCCEEDED")));
    })) << row->statusLabelView()->text().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !queue->runningProcess(); })) << "the run closed";
    EXPECT_FALSE(policy->progressUpdater()->isStarted());
    // With no unfinished row left the status item stops its bar.
    EXPECT_TRUE(waitUntil([&] { return !shown.barVisible(); }));
}

} // namespace
} // namespace ovane
