#pragma once
// A dock for tests: it records every launcher-entry update (the badge signal of
// platform/DockTile.h) sent on the bus at an address, by any sender, on a connection of its
// own; and a tile that records every label set on it, for code that is handed a tile.
// Updates are received on the thread that made the dock, from that thread's event loop.

#include "platform/DockTile.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <chrono>

namespace zuno::testing {

// One update as a dock receives it.
struct LauncherEntryUpdate {
    QString sender; // the sender's unique name on the bus
    QString path;
    QString appUri;
    QVariantMap properties; // "count" (as sent: int64 is qint64) and "count-visible"
};

class FakeDock : public QObject {
    Q_OBJECT
public:
    explicit FakeDock(const QString &address);
    ~FakeDock() override;

    bool isListening() const { return m_listening; }
    const QList<LauncherEntryUpdate> &updates() const { return m_updates; }
    // The updates one sender sent, in order.
    QList<LauncherEntryUpdate> updatesFrom(const QString &sender) const;
    void clear() { m_updates.clear(); }
    // Waits until every update that reached the bus before this call has arrived here (the
    // bus delivers in order, so the dock's own marker comes after them); false after timeout.
    bool sync(std::chrono::milliseconds timeout = std::chrono::seconds(5));

private slots:
    void update(const QDBusMessage &message);

private:
    QDBusConnection m_bus;
    bool m_listening = false;
    QList<LauncherEntryUpdate> m_updates;
    int m_markersSent = 0;
    int m_markersHeard = 0;
};

// A tile that keeps every label it is given, repeats included.
class RecordingDockTile : public platform::DockTile {
    Q_OBJECT
public:
    void setBadgeLabel(const QString &label) override
    {
        DockTile::setBadgeLabel(label);
        labels << label;
    }
    QStringList labels;
};

} // namespace zuno::testing
