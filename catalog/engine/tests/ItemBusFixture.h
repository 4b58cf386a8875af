#pragma once
// The fixture of the profile, App Store and book items: each item runs against the daemon's
// stand-in and the user's fake agent on a private bus, with the application's services double
// (the real dialog panel), a queue double that follows it as its row would, a temporary root
// and home (the sw_vers setting, the Downloads folder), a fake open tool that records its
// runs, and a manual clock for the items' pauses and time-outs.

#include "catalog/engine/OVDeployableObject.h"
#include "catalog/engine/UserLevelMdmInstaller.h"
#include "catalog/engine/ZUNOBinaryCommunication.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "daemonlink/ZUNODaemonMessages.h"
#include "daemonlink/ZUNOLinkProtocol.h"
#include "daemonlink/ZUNONotificationCenter.h"
#include "platform/NotificationCenter.h"
#include "platform/PathMap.h"
#include "platform/PropertyList.h"
#include "platform/ToolMap.h"
#include "platform/UserDatabase.h"
#include "testing/FakeTool.h"
#include "testing/ManualClock.h"
#include "testing/PrivateBus.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"
#include "testing/catalog/FakeAppServices.h"
#include "testing/catalog/FakeInstallerQueue.h"
#include "testing/daemon/FakeAgent.h"
#include "testing/daemon/FakeManagementDaemon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace ovane::testing {

namespace dl = zuno::daemonlink;
using zuno::testing::FakeAgent;
using zuno::testing::FakeManagementDaemon;
using zuno::testing::FakeResponse;
using zuno::testing::waitUntil;

// One answer of the daemon's script.
inline FakeResponse answer(const QString &type, const QVariantMap &keys = {})
{
    return {type, keys, 0};
}
// An error as a response carries it.
inline QVariant error(const QString &domain, qint64 code, const QString &description = QString())
{
    return QVariant::fromValue(description.isNull()
                                   ? zuno::ZUNOError(domain, code)
                                   : zuno::ZUNOError::withMessage(domain, code, description));
}

class ItemBusTest : public zuno::testing::PrivateBusTest {
protected:
    void SetUp() override
    {
        PrivateBusTest::SetUp();
        // Set before any thread of the test starts.
        environment.set("HOME", QFile::encodeName(root.makePath("home/user")));
        environment.set("XDG_CONFIG_HOME", QFile::encodeName(root.makePath("home/user/.config")));
        dl::ZUNONotificationCenter::resetDefaultCenter();
        daemon = std::make_unique<FakeManagementDaemon>();
        agent = std::make_unique<FakeAgent>(zuno::platform::currentUserName());
        ASSERT_TRUE(agent->registerWithDaemon());
        services.link = std::make_shared<ZUNOBinaryCommunication>();
        services.dialog_panel(); // made on the main thread
        openTool.setReadsStdin(false);
        zuno::platform::overrideTool(QStringLiteral("/usr/bin/open"), openTool.path());
        auto &centre = zuno::platform::NotificationCenter::defaultCenter();
        m_tokens << centre.addObserver(
            PresentErrorDialogNotification, nullptr, [this](const auto &notification) {
                std::lock_guard lock(m_mutex);
                m_notices << notification.userInfo.value(NotificationObjectKey).toMap();
            });
        m_tokens << centre.addObserver(StatusLabelClearNotification, nullptr,
                                       [this](const auto &) { ++labelClears; });
    }

    void TearDown() override
    {
        if (services.dialog_panel()->isActive())
            services.dialog_panel()->hide();
        for (const auto &item : m_items) {
            item->removeObservers();
            if (const auto installer = item->userLevelMdmInstaller())
                installer->removeObservers();
            // Held by the queue double and this list only: no thread of the item is left.
            EXPECT_TRUE(waitUntil([&] { return item.use_count() <= 2; }));
        }
        EXPECT_TRUE(waitUntil([this] { return services.link->requestsInFlight() == 0; }));
        services.link.reset();
        agent.reset();
        daemon.reset();
        for (const auto token : m_tokens)
            zuno::platform::NotificationCenter::defaultCenter().removeObserver(token);
        zuno::platform::overrideTool(QStringLiteral("/usr/bin/open"), QString());
        dl::ZUNONotificationCenter::resetDefaultCenter();
    }

    // The version the sw_vers stand-in reports ("10.9.5"); 10.10.5 without a setting.
    void setSystemVersion(const QString &version)
    {
        const QString settings = zuno::platform::mapPath(
            QStringLiteral("/Library/Preferences/com.zunosoftware.zuno.sw_vers.plist"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).path()));
        ASSERT_TRUE(zuno::platform::writePropertyList(
            settings, QVariantMap{{QStringLiteral("ProductVersion"), version}}));
    }

    // Follows item as its row would; the test's first item is row 0.
    template <typename Item> std::shared_ptr<Item> follow(std::shared_ptr<Item> item)
    {
        queue.addProcess(item);
        m_items << item;
        return item;
    }
    zuno::testing::FakeInstallerQueue::Row row(int index = 0) const { return queue.row(index); }
    bool ends(int index = 0) const
    {
        return waitUntil([&] { return row(index).ended; });
    }

    // The daemon's own answers to the requests of item.
    void script(const OVDeployableObject &item, const QList<FakeResponse> &responses)
    {
        daemon->script(FakeManagementDaemon::key(item.entityType(), item.requestType(), item.entityId()),
                       responses);
    }

    // The catalog's requests the daemon received, by RequestType (and EntityType).
    QList<zuno::testing::RecordedPost> requests(const QString &requestType,
                                                const QString &entityType = {}) const
    {
        QList<zuno::testing::RecordedPost> found;
        for (const auto &post : daemon->posts(dl::DaemonRequestEventName)) {
            if (post.userInfo.value(dl::RequestTypeKey) == requestType &&
                (entityType.isEmpty() || post.userInfo.value(dl::EntityTypeKey) == entityType))
                found << post;
        }
        return found;
    }
    // Whether every request the items sent has reached the daemon.
    bool requestsDelivered() const
    {
        return waitUntil([this] { return services.link->requestsInFlight() == 0; });
    }
    // The daemon's answer to a request it received, once every observer has taken it (the
    // link's observer needs this thread's event loop).
    void respond(const QVariantMap &request, const QString &type)
    {
        const auto delivered = daemon->respond(dl::ZUNODaemonMessages::responseTo(request, type));
        EXPECT_TRUE(waitUntil(
            [&] { return delivered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    }

    QList<QVariantMap> notices() const
    {
        std::lock_guard lock(m_mutex);
        return m_notices;
    }
    QStringList labels() const { return services.toolbar.statusItem.labels(); }

    zuno::testing::ScopedTempRoot root;
    zuno::testing::ScopedEnvironment environment;
    zuno::testing::ManualClock clock;
    zuno::testing::FakeAppServices services;
    std::unique_ptr<FakeManagementDaemon> daemon;
    std::unique_ptr<FakeAgent> agent;
    zuno::testing::FakeTool openTool{root.path() + "/bin", "open"};
    std::atomic<int> labelClears{0};
    // Outlives the items' other handles: they call back into it.
    zuno::testing::FakeInstallerQueue queue;

private:
    mutable std::mutex m_mutex;
    QList<QVariantMap> m_notices;
    QList<zuno::platform::NotificationCenter::Token> m_tokens;
    QList<std::shared_ptr<OVDeployableObject>> m_items;
};

} // namespace ovane::testing
