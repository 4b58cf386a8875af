/*
 * Turns each emit call into the matching Qt signal of the installed object, so that code connected
 * to it reacts as to a real session event. Queries answer from public fields the test fills, and
 * requests made of the desktop are only counted or listed. Emitting changes none of those fields:
 * a test that wants a launched application to appear in launchedApplications() must add it to
 * applications itself.
 */
#pragma once
// The user's desktop under the test's control: both session-event interfaces, installed for
// the process while it lives, with one emit per event and applications the test sets.

#include "platform/DesktopNotifications.h"
#include "platform/Workspace.h"

namespace zuno::testing {

class FakeWorkspace : public platform::Workspace {
public:
    FakeWorkspace() { platform::Workspace::install(this); }
    // Installs nullptr, not whatever was installed before, so two of these should not overlap in
    // life.
    ~FakeWorkspace() override { platform::Workspace::install(nullptr); }

    QVariantList launchedApplications() const override { return applications; }
    QVariantMap activeApplication() const override { return active; }
    void releaseSleepDelay() override { ++sleepDelaysReleased; }
    QString launchWatchLimits() const override { return limits; }
    void watchLaunches(bool watch) override { watched << watch; }

    void emitWillSleep() { emit willSleep(); }
    void emitDidWake() { emit didWake(); }
    void emitWillPowerOff() { emit willPowerOff(); }
    void emitSessionDidBecomeActive() { emit sessionDidBecomeActive(); }
    void emitSessionDidResignActive() { emit sessionDidResignActive(); }
    // Both signals carry the same map, the announcement before the launch itself, and directly
    // connected slots for the first have run before the second is sent.
    void emitLaunch(const QVariantMap &application)
    {
        emit willLaunchApplication(application);
        emit didLaunchApplication(application);
    }
    void emitTerminate(const QVariantMap &application) { emit didTerminateApplication(application); }
    void emitActivate(const QVariantMap &application) { emit didActivateApplication(application); }
    void emitLaunchWatchLost(const QString &reason) { emit launchWatchLost(reason); }
    void emitLaunchWatchUnattributed(const QString &reason) { emit launchWatchUnattributed(reason); }

    // Builds a map fit for emitLaunch, applications or active. The name is what follows the last
    // slash: "/usr/bin/editor" gives "editor", and a path ending in a slash gives an empty name.
    // Both serial number halves are 0 in every map, so only the path and pid tell two applications
    // apart.
    static QVariantMap application(const QString &path, qint64 pid)
    {
        return {{ApplicationPathKey, path},
                {ApplicationNameKey, path.section(QLatin1Char('/'), -1)},
                {ProcessIdentifierKey, pid},
                {SerialNumberHighKey, 0},
                {SerialNumberLowKey, 0}};
    }

    QVariantList applications;
    QVariantMap active;
    QString limits;
    // A start and a stop of watching leave true, false.
    QList<bool> watched; // each watchLaunches call in order
    int sleepDelaysReleased = 0;
};

class FakeDesktopNotifications : public platform::DesktopNotifications {
public:
    FakeDesktopNotifications() { platform::DesktopNotifications::install(this); }
    ~FakeDesktopNotifications() override { platform::DesktopNotifications::install(nullptr); }

    void emitNotification(const QString &name, const QVariantMap &userInfo = {})
    {
        emit notification(name, userInfo);
    }
    void emitTermination() { emit terminationRequested(); }
};

} // namespace zuno::testing
