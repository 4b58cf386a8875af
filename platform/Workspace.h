#pragma once
// The user's desktop as a per-user agent watches it: applications launched, ended and brought
// to the front, the machine going to sleep, waking and powering off, and the user's login
// session becoming active (in front at the console) or giving way to another session.
//
// An application's dictionary holds "NSApplicationPath", "NSApplicationName",
// "NSApplicationProcessIdentifier" (the pid as a number) and the serial-number halves
// "NSApplicationProcessSerialNumberHigh" and "NSApplicationProcessSerialNumberLow". A launch's
// (and a running application's) also says which process it was examined as, so that what acts
// on it later reaches that process only, never another that took its pid: the process's identity
// (start time, and the device and inode of its executable), or that it had already ended, or
// started another program, when its launch was told (with the file it had started), and the run
// it was (ProcessKill::run), which tells a launch from any other at its pid. These keys are ours,
// not the system's: reports to the daemon leave them out (withoutLaunchedProcess).
//
// Threads: made, asked and connected to on the main thread; its signals come from the main
// thread's event loop.

#include "platform/ProcessTable.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

namespace zuno::platform {

class Workspace : public QObject {
    Q_OBJECT
public:
    static inline const QString ApplicationPathKey = QStringLiteral("NSApplicationPath");
    static inline const QString ApplicationNameKey = QStringLiteral("NSApplicationName");
    static inline const QString ProcessIdentifierKey = QStringLiteral("NSApplicationProcessIdentifier");
    static inline const QString SerialNumberHighKey = QStringLiteral("NSApplicationProcessSerialNumberHigh");
    static inline const QString SerialNumberLowKey = QStringLiteral("NSApplicationProcessSerialNumberLow");
    static inline const QString ProcessStartTimeKey = QStringLiteral("ZUNOProcessStartTime");
    static inline const QString ExecutableDeviceKey = QStringLiteral("ZUNOExecutableDevice");
    static inline const QString ExecutableInodeKey = QStringLiteral("ZUNOExecutableInode");
    static inline const QString ProcessEndedKey = QStringLiteral("ZUNOProcessEnded");
    static inline const QString ProcessRunsAnotherProgramKey =
        QStringLiteral("ZUNOProcessRunsAnotherProgram");
    static inline const QString ProcessRunKey = QStringLiteral("ZUNOProcessRun");

    // Puts into application the identity of its process, or (nothing) that it had ended.
    static void setLaunchedProcess(QVariantMap &application, const std::optional<ProcessIdentity> &identity);
    // The identity of the process an application was examined as; nothing when it had ended, or
    // the dictionary does not say.
    static std::optional<ProcessIdentity> launchedProcess(const QVariantMap &application);
    // Puts into application what is known of a launch whose process no longer ran the file it
    // started when it was looked for: that file (device and inode), and whether the process had
    // ended or runs another program by then.
    static void setUnexaminedLaunch(QVariantMap &application, quint64 device, quint64 inode, bool ended);
    // The file a launch started, by device and inode (with its process's start time when that
    // process was examined); nothing when the dictionary does not say.
    static std::optional<ProcessIdentity> launchedFile(const QVariantMap &application);
    // Whether a launch's process had started another program when it was looked for.
    static bool launchedProcessRunsAnotherProgram(const QVariantMap &application);
    // The run a launch's process was (ProcessKill::run in platform/ProcessSignal.h); 0 when
    // unknown. Put in after the calls above, which start the dictionary's account afresh.
    static void setLaunchedRun(QVariantMap &application, quint64 run);
    static quint64 launchedRun(const QVariantMap &application);
    // application without what the calls above put in.
    static QVariantMap withoutLaunchedProcess(QVariantMap application);

    // The running applications of the user, oldest first.
    virtual QVariantList launchedApplications() const = 0;
    // The frontmost application; empty when there is none or it cannot be told.
    virtual QVariantMap activeApplication() const = 0;
    // The machine holds its sleep and power-off for the user's programs while they report
    // what is about to happen (at most a few seconds); this lets it go on. Taken again when
    // the machine wakes.
    virtual void releaseSleepDelay() {}
    // What the watch of launches cannot see on this machine, as a clause ("the kernel refused
    // ...: a program that ..."); empty when it sees every launch it is meant to.
    virtual QString launchWatchLimits() const { return {}; }
    // Whether launches are watched: only while someone listens for them, as the system reads
    // every program start of the machine for the watch.
    virtual void watchLaunches(bool watch) { Q_UNUSED(watch) }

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
    // Launches may have gone unseen for a while: the system dropped records of program starts, as
    // reason says. The applications that started meanwhile and still run have been told since.
    void launchWatchLost(const QString &reason);
    // Program starts went by whose process had ended before they were read, so that whose they
    // were is unknown (most are other users' short runs), as reason counts them.
    void launchWatchUnattributed(const QString &reason);

protected:
    using QObject::QObject;
};

} // namespace zuno::platform
