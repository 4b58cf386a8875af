// The hand-over to launchd with a launchctl that records what it is asked.

#include "messages/helper/LaunchdJob.h"
#include "platform/AppInfo.h"
#include "platform/LoginWindow.h"
#include "platform/PathMap.h"
#include "platform/PropertyList.h"
#include "platform/ToolMap.h"
#include "platform/Trace.h"
#include "testing/TempRoot.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace zuno::helper;

namespace {

class FixedLoginWindow : public zuno::platform::LoginWindow {
public:
    QString lastUser() const override { return m_lastUser; }
    QString m_lastUser;
};

// launchctl in the temporary root: each run appends its arguments as one line to "calls";
// a load also keeps a copy of the job file it was given, which the hand-over deletes.
class HandOver : public zuno::testing::TempRootTest {
protected:
    void SetUp() override
    {
        const QString script =
            root.writeFile("fake/launchctl", "#!/bin/sh\necho \"$*\" >> \"$(dirname \"$0\")/calls\"\n"
                                             "if [ \"$1\" = load ]; then for last; do :; done; cp \"$last\" "
                                             "\"$(dirname \"$0\")/job.plist\"; fi\n");
        QFile::setPermissions(script,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        zuno::platform::overrideTool("/bin/launchctl", script);
        zuno::platform::LoginWindow::install(&m_loginWindow);
        zuno::platform::setTraceEnabled(false);
    }
    void TearDown() override
    {
        zuno::platform::setTraceEnabled(true);
        zuno::platform::LoginWindow::install(nullptr);
        zuno::platform::overrideTool("/bin/launchctl", QString());
    }
    QStringList calls() const
    {
        QFile file(root.path() + "/fake/calls");
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                   : QStringList();
    }
    QVariantMap loadedJob() const
    {
        return zuno::platform::readPropertyList(root.path() + "/fake/job.plist").toMap();
    }

    FixedLoginWindow m_loginWindow;
};

} // namespace

TEST(LaunchdJob, TheJobRepeatsTheRunAsRootWithTheLaunchdSwitch)
{
    const QVariantMap job =
        jobDictionary("/opt/zuno/zunoHelper", {"-windowType", "hud", "-title", "Ünïcode"}, false);
    EXPECT_EQ(job.value("Label"), "com.zunosoftware.zunohelper");
    EXPECT_EQ(
        job.value("ProgramArguments").toStringList(),
        QStringList({"/opt/zuno/zunoHelper", "-windowType", "hud", "-title", "Ünïcode", "-startlaunchd"}));
    EXPECT_EQ(job.value("RunAtLoad"), true);
    EXPECT_EQ(job.value("UserName"), "root");
    EXPECT_FALSE(job.contains("LimitLoadToSessionType"));
    EXPECT_EQ(jobDictionary("/z", {}, true).value("LimitLoadToSessionType").toStringList(),
              QStringList({"LoginWindow", "Aqua"}));
}

TEST_F(HandOver, NobodyIsLoggedInOnlyWhenTheLoginWindowSaysLoggedOut)
{
    const struct {
        QString lastUser;
        bool nobody;
    } cases[] = {{"loggedout", true}, {"LoggedOut", true}, {"alice", false}, {QString(), false}, {"", false}};
    for (const auto &c : cases) {
        m_loginWindow.m_lastUser = c.lastUser;
        EXPECT_EQ(nobodyLoggedIn(), c.nobody) << (c.lastUser.isNull() ? "unknown" : c.lastUser.toStdString());
    }
}

TEST_F(HandOver, SomebodyLoggedIn)
{
    m_loginWindow.m_lastUser = "alice";
    handOverToLaunchd({"zunoHelper", "-windowType", "hud", "-button1", "OK"});
    const QString path = zuno::platform::mapPath(JobFile);
    EXPECT_EQ(calls(), QStringList({"remove com.zunosoftware.zunohelper", "load " + path}));
    const QVariantMap job = loadedJob();
    EXPECT_EQ(job.value("ProgramArguments").toStringList(),
              QStringList({zuno::platform::AppInfo::instance().executablePath(), "-windowType", "hud",
                           "-button1", "OK", "-startlaunchd"}));
    EXPECT_FALSE(job.contains("LimitLoadToSessionType"));
    EXPECT_FALSE(QFileInfo::exists(path)) << "the job file is deleted again";
}

TEST_F(HandOver, NobodyLoggedInLoadsForTheLoginWindow)
{
    m_loginWindow.m_lastUser = "LoggedOut";
    handOverToLaunchd({"zunoHelper", "-windowType", "fs"});
    const QString path = zuno::platform::mapPath(JobFile);
    EXPECT_EQ(calls(), QStringList({"remove com.zunosoftware.zunohelper", "load -S LoginWindow " + path}));
    EXPECT_EQ(loadedJob().value("LimitLoadToSessionType").toStringList(),
              QStringList({"LoginWindow", "Aqua"}));
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(HandOver, AFailedLoadIsReportedWithWhatLaunchctlSaid)
{
    m_loginWindow.m_lastUser = "alice";
    const struct {
        const char *script;
        bool handedOver;
        QString failure;
    } cases[] = {
        {"exit 0", true, ""},
        {"echo 'launchctl: job: no graphical session at the console' >&2; exit 1", false,
         "launchctl: job: no graphical session at the console"},
        {"exit 3", false, "launchctl ended with status 3"},
        {"kill -9 $$", false, "launchctl ended by signal 9"},
    };
    for (const auto &c : cases) {
        const QString script =
            root.writeFile("failing/launchctl", QByteArray("#!/bin/sh\n") + c.script + "\n");
        QFile::setPermissions(script,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        zuno::platform::overrideTool("/bin/launchctl", script);
        QString failure = "unchanged";
        EXPECT_EQ(handOverToLaunchd({"zunoHelper", "-windowType", "hud"}, &failure), c.handedOver)
            << c.script;
        EXPECT_EQ(failure, c.failure) << c.script;
        EXPECT_FALSE(QFileInfo::exists(zuno::platform::mapPath(JobFile))) << c.script;
    }
    zuno::platform::overrideTool("/bin/launchctl", root.path() + "/failing/none");
    QString failure;
    EXPECT_FALSE(handOverToLaunchd({"zunoHelper", "-windowType", "hud"}, &failure)) << "no launchctl at all";
    EXPECT_TRUE(failure.startsWith("launchctl could not be started")) << failure.toStdString();
}
