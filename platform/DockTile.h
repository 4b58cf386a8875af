#pragma once
// An application's tile in the desktop's dock and the badge label drawn over its icon: a
// short text (a count), or no badge when the label is empty.
//
// On Linux a dock learns an application's badge from the launcher-entry signal, which
// LauncherEntryDockTile sends on the session bus at every setBadgeLabel, an unchanged label
// included: com.canonical.Unity.LauncherEntry.Update(s app_uri, a{sv} properties) from the path
// "/com/zunosoftware/ovane/LauncherEntry", app_uri "application://<desktop entry>", properties
// {"count": int64, "count-visible": bool}. A label that is a whole decimal number (a negative
// one too) sends that count, visible; any other label sends count 0, not visible, so an empty
// label shows no badge. Docks keep one entry per sender and drop it when the sender leaves the
// bus: the badge lasts as long as the process that sent it. Every program that shows this
// badge sends exactly this signal.
//
// Threads: a tile belongs to the thread that made it (the main thread).

#include <QObject>
#include <QString>

namespace zuno::platform {

// A tile that only keeps its label: for a process that has no dock to tell, and for tests.
class DockTile : public QObject {
    Q_OBJECT
public:
    explicit DockTile(QObject *parent = nullptr);

    QString badgeLabel() const { return m_badgeLabel; }
    // Sets the label; a tile that a dock shows tells the dock every time.
    virtual void setBadgeLabel(const QString &label);

private:
    QString m_badgeLabel;
};

// The tile of a desktop entry ("ovane.desktop") in docks that read the launcher-entry signal.
// Each label set is sent and waited for until the bus holds it, so a program may end right
// after; without a session bus (locateSessionBus in Buses.h) the label is only kept.
class LauncherEntryDockTile : public DockTile {
    Q_OBJECT
public:
    explicit LauncherEntryDockTile(const QString &desktopEntry = QStringLiteral("ovane.desktop"),
                                   QObject *parent = nullptr);

    QString desktopEntry() const { return m_desktopEntry; }
    void setBadgeLabel(const QString &label) override;

private:
    QString m_desktopEntry;
};

} // namespace zuno::platform
