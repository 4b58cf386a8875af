#pragma once
// What the desktop tells the user's programs about the screen and the session, under the
// system's own names: the screen saver started or stopped, the screen locked or unlocked,
// the user logging out (raised under both logout names; a listener picks the one its system
// version uses).
//
// Threads: made and connected to on the main thread; its signal comes from the main thread's
// event loop.

#include <QObject>
#include <QVariantMap>

namespace zuno::platform {

class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    static inline const QString ScreenSaverDidStart = QStringLiteral("com.apple.screensaver.didstart");
    static inline const QString ScreenSaverDidStop = QStringLiteral("com.apple.screensaver.didstop");
    static inline const QString ScreenIsLocked = QStringLiteral("com.apple.screenIsLocked");
    static inline const QString ScreenIsUnlocked = QStringLiteral("com.apple.screenIsUnlocked");
    static inline const QString LogoutContinued = QStringLiteral("com.apple.logoutContinued");
    static inline const QString UserWillLogOut = QStringLiteral("com.apple.userWillLogOut");

    // Makes the system's request to end this program (SIGTERM, which systemd sends when the
    // user's session ends) an event: the logout, then terminationRequested. Call at the start
    // of main, before any thread exists, so that every thread inherits it.
    static void holdTerminationRequest();

    // The process's source (the system's unless a test installed another).
    static DesktopNotifications &shared();
    // Installs a source for the process; nullptr restores the system's. Not owned.
    static void install(DesktopNotifications *notifications);

signals:
    // The logout names are raised at most once per run, by the end of the user's session or by
    // the system's request to end this program, whichever comes first.
    void notification(const QString &name, const QVariantMap &userInfo);
    // The system asks this program to end (after the logout was raised).
    void terminationRequested();

protected:
    using QObject::QObject;
};

} // namespace zuno::platform
