#pragma once
// The user's desktop as a per-user agent watches it: applications launched, ended and brought
// to the front, the machine going to sleep, waking and powering off, and the user's login
// session becoming active (in front at the console) or giving way to another session.
//
// An application's dictionary holds "NSApplicationPath", "NSApplicationName",
// "NSApplicationProcessIdentifier" (the pid as a number) and the serial-number halves
// "NSApplicationProcessSerialNumberHigh" and "NSApplicationProcessSerialNumberLow".
//
// Threads: made, asked and connected to on the main thread; its signals come from the main
// thread's event loop.

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

namespace zuno::platform {

class Workspace : public QObject {
    Q_OBJECT
public:
    static inline const QString ApplicationPathKey = QStringLiteral("NSApplicationPath");
    static inline const QString ApplicationNameKey = QStringLiteral("NSApplicationName");
    static inline const QString ProcessIdentifierKey = QStringLiteral("NSApplicationProcessIdentifier");
    static inline const QString SerialNumberHighKey = QStringLiteral("NSApplicationProcessSerialNumberHigh");
    static inline const QString SerialNumberLowKey = QStringLiteral("NSApplicationProcessSerialNumberLow");

    // The running applications of the user, oldest first.
    virtual QVariantList launchedApplications() const = 0;
    // The frontmost application; empty when there is none or it cannot be told.
    virtual QVariantMap activeApplication() const = 0;
    // The machine holds its sleep and power-off for the user's programs while they report
    // what is about to happen (at most a few seconds); this lets it go on. Taken again when
    // the machine wakes.
    virtual void releaseSleepDelay() {}

    // The process's workspace (the system's unless a test installed another).
    static Workspace &shared();
    // Installs a workspace for the process; nullptr restores the system's. Not owned.
    static void install(Workspace *workspace);

signals:
    void willLaunchApplication(const QVariantMap &application);
    void didLaunchApplication(const QVariantMap &application);
    void didTerminateApplication(const QVariantMap &application);
    void didActivateApplication(const QVariantMap &application);
    void willSleep();
    void didWake();
    void willPowerOff();
    void sessionDidBecomeActive();
    void sessionDidResignActive();

protected:
    using QObject::QObject;
};

} // namespace zuno::platform
