#include "platform/AppInfo.h"
#include "platform/FileSystem.h"
#include "platform/PathMap.h"
#include "platform/ProcessRights.h"
#include "platform/PropertyList.h"
#include "platform/RightsAuthority.h"
#include "platform/RightsDatabase.h"
#include "platform/ToolMap.h"
#include "support/auth/ZUNOAuthorization.h"
#include "support/auth/ZUNOAuthorizationErrors.h"
#include "support/auth/ZUNOAuthorizationRight.h"
#include "testing/FakePrivilegeBackend.h"
#include "testing/FakeTool.h"
#include "testing/PrivateBus.h"
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>

using namespace zuno;
using namespace zuno::support;

namespace {

const QString kBlessAction = QStringLiteral("com.zunosoftware.zuno.servicemanagement.blesshelper");

// A private system bus with polkitd faked by python3-dbusmock's template (every action refused
// until allowed), our policy file in a temporary root, and the fake privilege backend.
class PolkitTest : public zuno::testing::PrivateBusTest {
protected:
    void SetUp() override
    {
        PrivateBusTest::SetUp();
        QDir().mkpath(platform::RightsDatabase::actionFolder());
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZUNO_POLICY_FILE),
                                platform::RightsDatabase::actionFolder() + "/com.zunosoftware.zuno.policy"));
    }
    void TearDown() override
    {
        if (m_mock.state() != QProcess::NotRunning) {
            m_mock.terminate();
            m_mock.waitForFinished();
        }
        QDBusConnection::disconnectFromBus("polkit-test");
    }

    void startPolkitd()
    {
        m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_mock.start("/usr/bin/python3", {"-m", "dbusmock", "--system", "--template", "polkitd"});
        ASSERT_TRUE(m_mock.waitForStarted()) << "python3-dbusmock is needed";
        m_bus = QDBusConnection::connectToBus(bus.address(), "polkit-test");
        ASSERT_TRUE(zuno::testing::waitUntil(
            [this] { return m_bus.interface()->isServiceRegistered("org.freedesktop.PolicyKit1").value(); },
            std::chrono::seconds(20)))
            << "the fake polkitd never joined the bus";
    }
    void allow(const QStringList &actions)
    {
        QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.PolicyKit1",
                                                           "/org/freedesktop/PolicyKit1/Authority",
                                                           "org.freedesktop.DBus.Mock", "SetAllowed");
        call << actions;
        const QDBusMessage reply = m_bus.call(call);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    zuno::testing::ScopedTempRoot root;
    zuno::testing::FakePrivilegeBackend backend;
    QProcess m_mock;
    QDBusConnection m_bus{QString()};
};

} // namespace

TEST_F(PolkitTest, RightsAreAskedOfPolkitd)
{
    const auto bless = ZUNOAuthorizationRight::installHelperToolRight();
    ASSERT_TRUE(bless);
    ZUNOAuthorization authorization;
    ZUNOError error;
    EXPECT_FALSE(authorization.authorizeForRight(bless.get(), false, true, &error));
    EXPECT_EQ(error, osStatusError(platform::errAuthorizationInternal)) << "polkitd absent";

    ASSERT_NO_FATAL_FAILURE(startPolkitd());
    EXPECT_FALSE(authorization.authorizeForRight(bless.get(), false, true, &error));
    EXPECT_EQ(error, osStatusError(platform::errAuthorizationDenied)) << "refused";

    ASSERT_NO_FATAL_FAILURE(allow({kBlessAction}));
    EXPECT_TRUE(authorization.authorizeForRight(bless.get(), false, true));
    EXPECT_EQ(platform::RightsAuthority::checkRight("com.example.other", false),
              platform::errAuthorizationDenied);
    EXPECT_TRUE(backend.requests.isEmpty()) << "only the administrator right goes to the session";

    // A granted right stays with its reference; another object asks again.
    ASSERT_NO_FATAL_FAILURE(allow({}));
    EXPECT_TRUE(authorization.authorizeForRight(bless.get(), false, false));
    ZUNOAuthorization other;
    EXPECT_FALSE(other.authorizeForRight(bless.get(), false, false));
}

namespace {

// A helper folder below the temporary root (owned by root, 0755, like every folder above it
// when the test runs as root), a fake systemctl, and polkitd granting the right to install
// helpers.
class HelperJobTest : public PolkitTest {
protected:
    void SetUp() override
    {
        ZUNO_SKIP_UNLESS_ROOT("helpers are installed only from folders that root alone can change");
        ASSERT_NO_FATAL_FAILURE(PolkitTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(startPolkitd());
        ASSERT_NO_FATAL_FAILURE(allow({kBlessAction}));
        helperFolder = root.makePath("app/Helpers");
        ASSERT_TRUE(QDir().mkpath(helperFolder));
        for (const QString &folder : {root.path(), root.path() + "/app", helperFolder})
            ::chmod(QFile::encodeName(folder).constData(), 0755);
        m_savedBundle = platform::AppInfo::instance().bundlePath();
        platform::AppInfo::instance().setBundlePath(helperFolder);
        systemctl = std::make_unique<zuno::testing::FakeTool>(root.makePath("fake"), "systemctl");
        platform::overrideTool("/bin/systemctl", systemctl->path());
        ASSERT_TRUE(authorization.authorizeForRight(ZUNOAuthorizationRight::installHelperToolRight().get(),
                                                    false, false));
    }
    void TearDown() override
    {
        platform::overrideTool("/bin/systemctl", QString());
        if (!m_savedBundle.isNull())
            platform::AppInfo::instance().setBundlePath(m_savedBundle);
        PolkitTest::TearDown();
    }

    QString writeHelper(const QString &name, mode_t mode = 0755)
    {
        const QString path = helperFolder + '/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 0\n");
        file.close();
        ::chmod(QFile::encodeName(path).constData(), mode);
        return path;
    }
    QString installedHelper(const QString &label) const
    {
        return platform::mapPath("/Library/PrivilegedHelperTools/" + label);
    }
    QString systemUnit(const QString &label) const
    {
        return root.path() + "/etc/systemd/system/" + label + ".service";
    }

    QString helperFolder;
    std::unique_ptr<zuno::testing::FakeTool> systemctl;
    ZUNOAuthorization authorization;

private:
    QString m_savedBundle;
};

} // namespace

TEST_F(HelperJobTest, SystemDomainInstallsTheHelperAndItsUnitThenEnablesIt)
{
    writeHelper("com.example.helper");
    const QString plist = helperFolder + "/com.example.helper.plist";
    ASSERT_TRUE(platform::writeFileAtomically(
        plist, platform::propertyListToXml(QVariantMap{
                   {"Label", "com.example.helper"},
                   {"ProgramArguments", QStringList{"com.example.helper", "--mode", "50% \"$HOME\""}},
                   {"KeepAlive", true}})));
    ::chmod(QFile::encodeName(plist).constData(), 0644);

    const ZUNOError error = authorization.installDaemonHelperTool("com.example.helper");
    ASSERT_TRUE(error.isNull()) << error.localizedDescription().toStdString();

    const QVariantMap helper = platform::attributesOfItem(installedHelper("com.example.helper"));
    EXPECT_EQ(helper.value(platform::NSFilePosixPermissions).toInt(), 0544);
    EXPECT_EQ(helper.value(platform::NSFileOwnerAccountID).toInt(), 0);
    const QString unit = QString::fromUtf8(zuno::testing::readFile(systemUnit("com.example.helper")));
    EXPECT_TRUE(unit.contains("ExecStart=\"" + installedHelper("com.example.helper") +
                              "\" \"--mode\" \"50%% \\\"$$HOME\\\"\"\n"))
        << unit.toStdString();
    EXPECT_TRUE(unit.contains("Restart=always\n"));
    EXPECT_EQ(systemctl->recordedRuns(),
              (QList<QStringList>{{"daemon-reload"}, {"enable", "--now", "com.example.helper.service"}}));
}

TEST_F(HelperJobTest, UserDomainRunsTheHelperInPlaceThroughTheUsersManager)
{
    const QString helper = writeHelper("com.example.agent");
    const ZUNOError error = authorization.installAgentHelperTool("com.example.agent");
    ASSERT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
    const QString unitPath =
        root.path() + platform::homeFolder() + "/.config/systemd/user/com.example.agent.service";
    EXPECT_TRUE(zuno::testing::readFile(unitPath).contains(("ExecStart=\"" + helper + "\"\n").toUtf8()));
    EXPECT_FALSE(QFile::exists(installedHelper("com.example.agent")));
    EXPECT_EQ(systemctl->recordedRuns(),
              (QList<QStringList>{{"--user", "daemon-reload"},
                                  {"--user", "enable", "--now", "com.example.agent.service"}}));
}

TEST_F(HelperJobTest, WithoutTheRightNothingIsInstalled)
{
    writeHelper("com.example.helper");
    ZUNOAuthorization unauthorized;
    EXPECT_EQ(unauthorized.installDaemonHelperTool("com.example.helper"),
              launchdError(kSMErrorAuthorizationFailure));
    EXPECT_FALSE(QFile::exists(installedHelper("com.example.helper")));
    EXPECT_FALSE(systemctl->ran());
}

TEST_F(HelperJobTest, HelpersOfUncertainOriginAreRefused)
{
    const QString outside = root.writeFile("elsewhere/tool", "#!/bin/sh\n");
    const struct {
        const char *name;
        QString label;
        std::function<void()> prepare;
    } cases[] = {
        {"missing", "com.example.missing", [] {}},
        {"link", "com.example.link", [&] { QFile::link(outside, helperFolder + "/com.example.link"); }},
        {"group-writable file", "com.example.writable", [&] { writeHelper("com.example.writable", 0775); }},
        {"group-writable folder", "com.example.helper",
         [&] {
             writeHelper("com.example.helper");
             ::chmod(QFile::encodeName(helperFolder).constData(), 0775);
         }},
        {"label leaving the folder", "../elsewhere/tool", [] {}},
        {"label with dots", "com..example", [&] { writeHelper("com..example"); }},
        {"hidden label", ".hidden", [&] { writeHelper(".hidden"); }},
    };
    for (const auto &c : cases) {
        c.prepare();
        EXPECT_EQ(authorization.installDaemonHelperTool(c.label), launchdError(kSMErrorToolNotValid))
            << c.name;
        EXPECT_EQ(authorization.installAgentHelperTool(c.label), launchdError(kSMErrorToolNotValid))
            << c.name;
        ::chmod(QFile::encodeName(helperFolder).constData(), 0755);
    }
    EXPECT_FALSE(systemctl->ran());
    EXPECT_FALSE(QFile::exists(root.path() + "/etc/systemd"));
    EXPECT_FALSE(QFile::exists(platform::mapPath("/Library/PrivilegedHelperTools")));
}

TEST_F(HelperJobTest, ACommandLineTheServiceManagerCannotTakeIsRefusedBeforeAnythingIsInstalled)
{
    writeHelper("com.example.helper");
    const QString plist = helperFolder + "/com.example.helper.plist";
    ASSERT_TRUE(platform::writeFileAtomically(
        plist, platform::propertyListToXml(
                   QVariantMap{{"ProgramArguments", QStringList{"com.example.helper", "two\nlines"}}})));
    ::chmod(QFile::encodeName(plist).constData(), 0644);
    EXPECT_EQ(authorization.installDaemonHelperTool("com.example.helper"),
              launchdError(kSMErrorToolNotValid));
    EXPECT_EQ(authorization.installAgentHelperTool("com.example.helper"), launchdError(kSMErrorToolNotValid));
    EXPECT_FALSE(QFile::exists(installedHelper("com.example.helper")));
    EXPECT_FALSE(systemctl->ran());
}

TEST_F(HelperJobTest, AFailingStepAnswersItsOutput)
{
    writeHelper("com.example.helper");
    zuno::testing::FakeTool failing(root.makePath("fake"), "failing-systemctl",
                                    "Failed to enable unit: Unit file is masked.\n", {}, 1);
    platform::overrideTool("/bin/systemctl", failing.path());
    EXPECT_EQ(authorization.installDaemonHelperTool("com.example.helper"),
              launchdError(kSMErrorInternalFailure, "Failed to enable unit: Unit file is masked."));
    EXPECT_EQ(authorization.installAgentHelperTool("com.example.helper"),
              launchdError(kSMErrorInternalFailure, "Failed to enable unit: Unit file is masked."));
}
