/*
 * Listens on the session bus for the screen savers' signals and passes a change on only when it
 * differs from the last known state; without a session bus it stays silent.
 */
#include "platform/linux/ScreenSaverWatcher.h"

#include "platform/Buses.h"

#include <QDBusConnection>
#include <QObject>

namespace zuno::platform {

class ScreenSaverWatcherPrivate : public QObject {
    Q_OBJECT
public:
    explicit ScreenSaverWatcherPrivate(std::function<void(bool)> changed) : m_changed(std::move(changed))
    {
        // Outside a login session there is no screen saver, and no bus is started for one.
        if (!locateSessionBus())
            return;
        QDBusConnection bus = sessionBus();
        if (!bus.isConnected())
            return;
        for (const char *interface : {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"})
            bus.connect(QString(), QString(), QLatin1String(interface), QStringLiteral("ActiveChanged"), this,
                        SLOT(onActiveChanged(bool)));
    }

public slots:
    void onActiveChanged(bool active)
    {
        // The state counts as inactive until a signal says otherwise, so a first false is dropped.
        // When two interfaces report one change, as in true, true, false, false, the handler hears
        // true and then false.
        if (active == m_active)
            return;
        m_active = active;
        m_changed(active);
    }

private:
    std::function<void(bool)> m_changed;
    bool m_active = false;
};

ScreenSaverWatcher::ScreenSaverWatcher(std::function<void(bool)> changed)
    : d(std::make_unique<ScreenSaverWatcherPrivate>(std::move(changed)))
{
}

ScreenSaverWatcher::~ScreenSaverWatcher() = default;

} // namespace zuno::platform

#include "ScreenSaverWatcher_linux.moc"
