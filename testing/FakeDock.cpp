/*
 * Collects launcher-entry signals from a bus and lets a test wait until the earlier ones are in.
 * The connection subscribes in the constructor, and update() then sorts what arrives into the
 * dock's own markers, which are counted, and updates, which are stored. sync() sends such a marker
 * and waits for it to come back.
 */
#include "testing/FakeDock.h"

#include "testing/Wait.h"

#include <QDBusArgument>

namespace zuno::testing {

namespace {

const QString kInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");
const QString kMarkerPath = QStringLiteral("/com/zunosoftware/testing/FakeDockMarker");

} // namespace

FakeDock::FakeDock(const QString &address)
    : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("fake-dock:") + address))
{
    // The empty service and path match any sender and any object.
    m_listening =
        m_bus.isConnected() && m_bus.connect(QString(), QString(), kInterface, QStringLiteral("Update"), this,
                                             SLOT(update(QDBusMessage)));
}

FakeDock::~FakeDock()
{
    QDBusConnection::disconnectFromBus(m_bus.name());
}

QList<LauncherEntryUpdate> FakeDock::updatesFrom(const QString &sender) const
{
    QList<LauncherEntryUpdate> from;
    for (const LauncherEntryUpdate &update : m_updates) {
        if (update.sender == sender)
            from << update;
    }
    return from;
}

bool FakeDock::sync(std::chrono::milliseconds timeout)
{
    // Markers are numbered so that a late one from a sync that timed out can't satisfy the next:
    // sync 2 needs two heard.
    const int marker = ++m_markersSent;
    QDBusMessage signal = QDBusMessage::createSignal(kMarkerPath, kInterface, QStringLiteral("Update"));
    signal << QStringLiteral("marker") << QVariantMap();
    return m_bus.send(signal) && waitUntil([&] { return m_markersHeard >= marker; }, timeout);
}

void FakeDock::update(const QDBusMessage &message)
{
    // The sender is compared as well, so another dock's marker doesn't count here.
    if (message.path() == kMarkerPath && message.service() == m_bus.baseService()) {
        ++m_markersHeard;
        return;
    }
    const QVariantList arguments = message.arguments();
    m_updates << LauncherEntryUpdate{message.service(), message.path(), arguments.value(0).toString(),
                                     qdbus_cast<QVariantMap>(arguments.value(1))};
}

} // namespace zuno::testing
