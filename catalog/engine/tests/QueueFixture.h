#pragma once
// The installer queue's test fixture: a temporary root, the application-services double
// (with the real dialog panel), a runner with its pane, fake items sharing one log, and a
// record of the queue's notifications.

#include "catalog/engine/InstallerQueue.h"
#include "catalog/engine/InstallerQueueDelegate.h"
#include "catalog/engine/InstallerQueueProcessBinder.h"
#include "catalog/engine/tests/FakeQueueItem.h"
#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/DialogPanelController.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "testing/ScaledClock.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"
#include "testing/catalog/FakeAppServices.h"

#include <QImage>

#include <gtest/gtest.h>
#include <optional>

namespace ovane::testing {

// One notification as the queue posted it.
struct Posted {
    QString name;
    const void *object;
    QVariant value; // userInfo's "object"
};

class QueueTest : public zuno::testing::TempRootTest {
protected:
    QueueTest()
    {
        QImage icon(16, 16, QImage::Format_ARGB32);
        icon.fill(Qt::blue);
        services.images.insert(QStringLiteral("Package.icns"), icon);
        services.images.insert(QStringLiteral("cancelButton"), icon);
        services.title = QStringLiteral("Ovane");
        for (const QString &name : {ProgressButtonUpdateNotification, ProgressButtonClearNotification,
                                    UpdateProgressStatusNotification, StatusLabelClearNotification}) {
            m_tokens << zuno::platform::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const zuno::platform::Notification &note) {
                    std::lock_guard lock(m_postedMutex);
                    m_posted.push_back({note.name, note.object, note.userInfo.value(NotificationObjectKey)});
                });
        }
    }
    ~QueueTest() override
    {
        for (const auto token : m_tokens)
            zuno::platform::NotificationCenter::defaultCenter().removeObserver(token);
        if (services.dialog_panel()->isActive())
            services.dialog_panel()->hide();
        queue.reset();
        // Rows and views go on the main thread; let the queued releases run.
        zuno::testing::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    }

    std::shared_ptr<FakeQueueItem> item(qint64 id, const QString &type = QStringLiteral("Mac App"))
    {
        auto made = std::make_shared<FakeQueueItem>(id, log, type);
        made->setName(QStringLiteral("Item %1").arg(id));
        return made;
    }
    std::shared_ptr<FakeQueueItem> add(qint64 id)
    {
        auto made = item(id);
        queue->addProcess(made);
        return made;
    }
    InstallerQueue::Row row(int index) const { return queue->plugin()->processes().value(index); }
    // Waits until the item's run has been handed over and ran.
    static bool ran(const FakeQueueItem &item, int times = 1)
    {
        return zuno::testing::waitUntil([&] { return item.runs >= times; });
    }
    QList<Posted> posted(const QString &name) const
    {
        std::lock_guard lock(m_postedMutex);
        QList<Posted> found;
        for (const auto &note : m_posted) {
            if (note.name == name)
                found << note;
        }
        return found;
    }
    void clearPosted()
    {
        std::lock_guard lock(m_postedMutex);
        m_posted.clear();
    }
    // Turns the event loop until the queued view changes and notifications have run.
    static void settle()
    {
        zuno::testing::waitUntil([] { return false; }, std::chrono::milliseconds(30));
    }

    // A faster clock for a test that asks for one; it outlives the queue, its rows and their
    // progress ticks.
    std::optional<zuno::testing::ScaledClock> fastClock;
    zuno::testing::FakeAppServices services;
    std::shared_ptr<ItemLog> log = std::make_shared<ItemLog>();
    std::shared_ptr<InstallerQueueDelegate> queue = InstallerQueueDelegate::create();

private:
    QList<zuno::platform::NotificationCenter::Token> m_tokens;
    mutable std::mutex m_postedMutex;
    QList<Posted> m_posted;
};

} // namespace ovane::testing
