// launchctl's stop of a user unit, in-process against a fake systemctl.

#include "platform/ToolMap.h"
#include "standins/LaunchdUserUnits.h"
#include "testing/FakeTool.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(LaunchdUserUnits, OnlyALoadedUnitIsStoppedWithoutWaiting)
{
    // The fake answers each run alike, so an empty answer with status 1 stands for a failed query,
    // which must not lead to a stop.
    const struct {
        QByteArray loadState;
        int status;
        bool stopped;
    } cases[] = {{"loaded\n", 0, true}, {"not-found\n", 0, false}, {"", 1, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.loadState.constData());
        QTemporaryDir folder;
        zuno::testing::FakeTool systemctl(folder.path(), "systemctl", c.loadState, {}, c.status);
        systemctl.setReadsStdin(false);
        zuno::platform::overrideTool("/bin/systemctl", systemctl.path());
        EXPECT_EQ(zuno::standins::stopLoadedUserUnit("com.zunosoftware.zuno.agent"), c.stopped);
        QList<QStringList> expected{
            {"--user", "show", "--property=LoadState", "--value", "com.zunosoftware.zuno.agent.service"}};
        // The query comes first in each case; --no-block is what lets the stop return without
        // waiting for the unit.
        if (c.stopped)
            expected.append({"--user", "--no-block", "stop", "com.zunosoftware.zuno.agent.service"});
        EXPECT_EQ(systemctl.recordedRuns(), expected);
        // The fake goes with its folder at the end of this pass, so the override must not outlive
        // it.
        zuno::platform::overrideTool("/bin/systemctl", QString());
    }
}
