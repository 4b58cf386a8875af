// Programs started detached in the console's graphical session (a fake login manager's), as
// its user or as this process's own, with the catalog application's double as the program.

#include "platform/PathMap.h"
#include "platform/SessionLauncher.h"
#include "platform/UserDatabase.h"
#include "testing/FakeLogin1.h"
#include "testing/OvaneDouble.h"
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zuno::platform;
namespace zt = zuno::testing;

namespace {

// Adding the session is left to the tests rather than done in SetUp, because one of them needs a
// console without any session.
class SessionLauncherTest : public zt::FakeLogin1Test {
protected:
    // An active session of nobody on seat0 with display ":88" and its runtime folder.
    void addNobodysSession()
    {
        callMock("AddSession",
                 {"zs1", "seat0", uint(zt::UnprivilegedId), userNameForUid(zt::UnprivilegedId), true});
        // The display is a value that the test looks for again in the started program's
        // environment.
        setSessionProperties("zs1", {{"Type", "x11"}, {"Class", "user"}, {"Display", ":88"}});
        runtime = root.makePath(QStringLiteral("run/user/%1").arg(zt::UnprivilegedId));
        QDir().mkpath(runtime);
        // The chown needs root, so callers skip first when they are not. A failed ASSERT in a
        // helper leaves the helper alone and not the test that called it.
        ASSERT_EQ(::chown(QFile::encodeName(runtime).constData(), zt::UnprivilegedId, zt::UnprivilegedId), 0);
    }

    zt::ScopedTempRoot root;
    QString runtime;
};

} // namespace

TEST_F(SessionLauncherTest, ARootProcessStartsTheProgramAsTheSessionsUser)
{
    ZUNO_SKIP_UNLESS_ROOT("starts a program as another user");
    addNobodysSession();
    zt::OvaneDouble ovane(root.path() + "/apps", true);

    // The last argument contains a space and has to arrive as one word, which would fail if the
    // command were joined and split again on the way.
    const SessionLaunch launch = launchInUserSession({ovane.path(), "-from", "a click"});
    ASSERT_TRUE(launch.started) << launch.errorText.toStdString();
    const auto record = ovane.waitForRecord();
    ASSERT_TRUE(record.has_value()) << "the double never ran";
    EXPECT_EQ(record->uid, uint(zt::UnprivilegedId));
    EXPECT_EQ(record->arguments, QStringList({"-from", "a click"}));
    EXPECT_EQ(record->environment.value("DISPLAY"), ":88");
    EXPECT_EQ(record->environment.value("XDG_RUNTIME_DIR"), runtime);
    EXPECT_EQ(record->standardInput, "/dev/null");
    EXPECT_NE(record->processGroup, qint64(::getpgrp())) << "not in a process group of its own";
    // The reported pid is that of runuser, which stays on as the parent, and not that of the
    // program itself.
    EXPECT_EQ(record->parentPid, launch.pid) << "started through runuser";
}

TEST_F(SessionLauncherTest, AUsersProcessStartsTheProgramAsItselfWithItsEnvironment)
{
    ZUNO_SKIP_UNLESS_ROOT("drops to another user");
    addNobodysSession();
    zt::OvaneDouble ovane(root.path() + "/apps", true);
    ::setenv("ZUNO_OVANE_MARK", "mine", 1);
    // The child waits for the double's record, so that the double still has it as parent.
    const int status = zt::runUnprivileged([&] {
        // This runs in a child process, where a failed expectation would not reach the test's
        // result, so the outcome goes back as an exit status.
        const SessionLaunch launch = launchInUserSession({ovane.path()});
        if (!launch.started)
            return 1;
        QElapsedTimer waited;
        waited.start();
        while (!ovane.hasStarted() && waited.elapsed() < zt::scaled(std::chrono::seconds(10)).count())
            QThread::msleep(10);
        // No further wait is needed, as the loop above has already waited for the double to start.
        const auto record = ovane.waitForRecord(std::chrono::milliseconds(0));
        if (!record)
            return 2;
        // Without a change of user there is no runuser in between, so the parent is the calling
        // process itself.
        return record->parentPid == ::getpid() ? 0 : 3;
    });
    ::unsetenv("ZUNO_OVANE_MARK");
    ASSERT_EQ(status, 0) << "1: not started, 2: never ran, 3: another parent";
    // The record outlives the child, so the remaining checks can be made here as ordinary
    // expectations.
    const auto record = ovane.waitForRecord();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->uid, uint(zt::UnprivilegedId));
    EXPECT_EQ(record->environment.value("ZUNO_OVANE_MARK"), "mine");
    // The console session does have a runtime folder, so finding it here would mean that the
    // session's environment had replaced the caller's.
    EXPECT_NE(record->environment.value("XDG_RUNTIME_DIR"), runtime)
        << "the session's variables are not taken";
    EXPECT_EQ(record->standardInput, "/dev/null");
}

TEST_F(SessionLauncherTest, WhatCannotStartFailsWithAReason)
{
    const QString notExecutable = root.writeFile("apps/Ovane", "#!/bin/sh\n");
    const struct {
        const char *name;
        // The first row is a list without elements, the second a list whose one element is an
        // empty string; they fail separately.
        QStringList command;
    } cases[] = {
        {"no command", {}},
        {"empty program", {""}},
        {"missing program", {root.path() + "/apps/Missing"}},
        {"not executable", {notExecutable}},
    };
    for (const auto &c : cases) {
        const SessionLaunch launch = launchInUserSession(c.command);
        EXPECT_FALSE(launch.started) << c.name;
        EXPECT_FALSE(launch.errorText.isEmpty()) << c.name;
    }
    // No session was added in this test, so a root process has no user to start the program as,
    // and even a double that can run is refused.
    if (::geteuid() == 0) {
        zt::OvaneDouble ovane(root.path() + "/apps2");
        const SessionLaunch launch = launchInUserSession({ovane.path()});
        EXPECT_FALSE(launch.started) << "nobody at the console";
        EXPECT_EQ(launch.errorText, "no graphical session at the console");
    }
}
