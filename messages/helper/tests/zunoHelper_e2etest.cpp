// The built program, run as a child on the offscreen platform with a temporary root and home.

#include "messages/helper/HelpPage.h"
#include "platform/PropertyList.h"
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

struct HelperRun {
    int status = -1;
    QString output;
    QString error;
};

class ZunoHelper : public zuno::testing::TempRootTest {
protected:
    void SetUp() override
    {
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert("ZUNO_ROOT", root.path());
        // The home folder too lies below the root, where the path map puts it.
        m_environment.insert("HOME", "/home/helper-test");
        m_environment.insert("QT_QPA_PLATFORM", "offscreen");
        // No bus reaches a login manager.
        m_environment.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + root.path() + "/no-bus");
    }

    // The tools the program runs, as scripts: sw_vers reports 10.10.5; launchctl appends its
    // arguments to "calls", keeps a copy of a job it loads and ends with status.
    void useFakeTools(int launchctlStatus = 0)
    {
        const QString folder = root.makePath("libexec/");
        writeScript(folder + "sw_vers", "#!/bin/sh\necho 10.10.5\n");
        writeScript(
            folder + "launchctl",
            QStringLiteral(
                "#!/bin/sh\necho \"$*\" >> \"%1calls\"\n"
                "if [ \"$1\" = load ]; then for last; do :; done; cp \"$last\" \"%1job.plist\"; fi\n"
                "[ %2 = 0 ] || echo \"launchctl: com.zunosoftware.zunohelper: no graphical session at the "
                "console\" >&2\n"
                "exit %2\n")
                .arg(folder)
                .arg(launchctlStatus));
        m_environment.insert("ZUNO_LIBEXEC_DIR", folder);
    }
    void withoutDisplay()
    {
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            m_environment.remove(name);
    }

    HelperRun run(const QStringList &arguments)
    {
        QProcess helper;
        helper.setProgram(QStringLiteral(ZUNO_HELPER));
        helper.setArguments(arguments);
        helper.setProcessEnvironment(m_environment);
        helper.start();
        helper.closeWriteChannel();
        if (!helper.waitForFinished(zuno::testing::scaledMsecs(std::chrono::seconds(30)))) {
            helper.kill();
            helper.waitForFinished();
            ADD_FAILURE() << "zunoHelper did not end";
        }
        return {helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -1,
                QString::fromUtf8(helper.readAllStandardOutput()),
                QString::fromUtf8(helper.readAllStandardError())};
    }

    // The run as another user (UnprivilegedId) from a text console: the root folder stays
    // root's, as /etc is; the home folder, the fake tools and their record are open to that
    // user. Status -1 when the run could not be made.
    HelperRun runAsAUser(const QStringList &arguments)
    {
        const zuno::testing::ProgramsForOtherUsers programs({QStringLiteral(ZUNO_HELPER)});
        if (!programs.failure().isEmpty()) {
            ADD_FAILURE() << programs.failure().toStdString();
            return {};
        }
        const auto open = [](const QString &path, QFileDevice::Permissions more) {
            QFile::setPermissions(path, QFile::permissions(path) | more);
        };
        const QFileDevice::Permissions enter =
            QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
        const QFileDevice::Permissions write = QFileDevice::WriteGroup | QFileDevice::WriteOther;
        const QString home = root.path() + "/home/helper-test";
        const QString results = root.path() + "/results";
        QDir().mkpath(home);
        QDir().mkpath(results);
        open(root.path(), enter);
        open(root.path() + "/home", enter);
        open(home, enter | write);
        open(results, enter | write);
        const QString libexec = root.path() + "/libexec";
        root.writeFile("libexec/calls", {});
        for (const QString &name : QDir(libexec).entryList(QDir::Files))
            open(libexec + "/" + name, enter | (name == "calls" ? write : QFileDevice::Permissions()));
        open(libexec, enter);

        QProcessEnvironment environment = m_environment;
        for (const QString &entry : programs.environment()) {
            const QString name = entry.section('=', 0, 0);
            if (name != "ZUNO_LIBEXEC_DIR" || !environment.contains(name))
                environment.insert(name, entry.section('=', 1));
        }
        const auto quoted = [](const QString &text) {
            return "'" + QString(text).replace("'", "'\\''") + "'";
        };
        QString command = "exec /usr/bin/env -i";
        for (const QString &entry : environment.toStringList())
            command += " " + quoted(entry);
        command += " " + quoted(programs.path(QStringLiteral(ZUNO_HELPER)));
        for (const QString &argument : arguments)
            command += " " + quoted(argument);
        command += " >" + quoted(results + "/out") + " 2>" + quoted(results + "/err");
        const QByteArray line = command.toLocal8Bit();
        const int status = zuno::testing::runUnprivileged([&] {
            const int ended = std::system(line.constData());
            return WIFEXITED(ended) ? WEXITSTATUS(ended) : 255;
        });
        return {status, QString::fromUtf8(zuno::testing::readFile(results + "/out")),
                QString::fromUtf8(zuno::testing::readFile(results + "/err"))};
    }

    QStringList launchctlCalls() const
    {
        QFile file(root.path() + "/libexec/calls");
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                   : QStringList();
    }
    QString jobFile() const
    {
        return root.path() + "/etc/zuno/LaunchAgents/com.zunosoftware.zunohelper.plist";
    }
    QVariantMap storedDomain() const
    {
        return zuno::platform::readPropertyList(
                   root.path() + "/home/helper-test/.config/zuno/com.zunosoftware.zunoHelper.plist")
            .toMap();
    }

    QProcessEnvironment m_environment;

private:
    static void writeScript(const QString &path, const QString &text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

} // namespace

TEST_F(ZunoHelper, ResultsWithoutAWindow)
{
    const struct {
        QStringList arguments;
        QString output;
        int status;
    } cases[] = {
        {{}, "255", 255},
        {{"-windowType", "bogus"}, "250", 250},
        {{"-help"}, zuno::helper::helpPage(), 200},
        {{"-windowType", "bogus", "-help"}, zuno::helper::helpPage(), 200},
    };
    for (const auto &c : cases) {
        const HelperRun result = run(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(result.output, c.output) << c.arguments.join(' ').toStdString();
    }
}

TEST_F(ZunoHelper, ATimedOutWindowChoosesItsButton)
{
    const HelperRun result = run({"-windowType", "hud", "-button1", "OK", "-timeout", "1"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "0");
    EXPECT_EQ(storedDomain().value("OSVersion"), "10.1");
}

TEST_F(ZunoHelper, AnIconThatCannotBeReadIsNamedOnStandardError)
{
    const QString missing = root.path() + "/no-such-icon.png";
    const HelperRun result =
        run({"-windowType", "utility", "-icon", missing, "-button1", "OK", "-timeout", "1"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "0");
    // (The toolkit may add lines of its own.)
    const QStringList ours = result.error.split('\n').filter(QRegularExpression("^zunoHelper: "));
    EXPECT_EQ(ours.size(), 1) << result.error.toStdString();
    EXPECT_TRUE(ours.value(0).startsWith("zunoHelper: cannot show the icon " + missing))
        << result.error.toStdString();
}

TEST_F(ZunoHelper, TheDescriptionIsNotKeptByARunWithoutIt)
{
    run({"-windowType", "bogus", "-description", "Restart tonight"});
    EXPECT_EQ(storedDomain().value("description"), "Restart tonight");
    run({"-windowType", "bogus"});
    EXPECT_FALSE(storedDomain().contains("description"));
}

TEST_F(ZunoHelper, HandsItselfToLaunchdOutsideAGraphicalSession)
{
    ZUNO_SKIP_UNLESS_ROOT("only root hands a run over");
    useFakeTools();
    withoutDisplay();
    const HelperRun result = run({"-windowType", "hud", "-title", "Ünïcode title", "-countdown"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(launchctlCalls(), QStringList({"remove com.zunosoftware.zunohelper", "load " + jobFile()}));
    const QVariantMap job = zuno::platform::readPropertyList(root.path() + "/libexec/job.plist").toMap();
    EXPECT_EQ(job.value("Label"), "com.zunosoftware.zunohelper");
    EXPECT_EQ(job.value("ProgramArguments").toStringList(),
              QStringList({QFileInfo(ZUNO_HELPER).canonicalFilePath(), "-windowType", "hud", "-title",
                           "Ünïcode title", "-countdown", "-startlaunchd"}));
    EXPECT_EQ(job.value("RunAtLoad"), true);
    EXPECT_EQ(job.value("UserName"), "root");
    EXPECT_FALSE(job.contains("LimitLoadToSessionType")) << "nobody can say that nobody is logged in";
    EXPECT_FALSE(QFileInfo::exists(jobFile()));
}

// A run that shows nothing never ends with 0, which a script would read as button 1.
TEST_F(ZunoHelper, ARunThatShowsNothingEndsWithOneAndSaysWhy)
{
    ZUNO_SKIP_UNLESS_ROOT("only root hands a run over");
    const struct {
        const char *name;
        QString display; // null: none
        int launchctlStatus;
        QStringList arguments;
        QString why;
    } cases[] = {
        {"no display, started by launchd", {}, 0, {"-windowType", "hud", "-startlaunchd"}, "no display"},
        {"no display, the hand-over fails",
         {},
         1,
         {"-windowType", "hud"},
         "no graphical session at the console"},
        // An X server that is gone: the hand-over is tried and fails at the console too.
        {"stale display", ":4711", 1, {"-windowType", "utility", "-button1", "OK"}, "no graphical session"},
        {"stale display, started by launchd",
         ":4711",
         0,
         {"-windowType", "fs", "-startLaunchd"},
         "no display"},
    };
    for (const auto &c : cases) {
        useFakeTools(c.launchctlStatus);
        withoutDisplay();
        if (!c.display.isNull())
            m_environment.insert("DISPLAY", c.display);
        const HelperRun result = run(c.arguments);
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.output, "") << c.name;
        EXPECT_EQ(result.error.count('\n'), 1) << c.name << ": " << result.error.toStdString();
        EXPECT_TRUE(result.error.contains(c.why)) << c.name << ": " << result.error.toStdString();
    }
}

// Only root may write and load the job: a user without a display is told so, and nothing of
// the hand-over is tried.
TEST_F(ZunoHelper, AUserWithoutADisplayIsToldThereIsNone)
{
    ZUNO_SKIP_UNLESS_ROOT("runs the program as another user");
    useFakeTools();
    withoutDisplay();
    const HelperRun result = runAsAUser({"-windowType", "hud", "-button1", "OK"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.error,
              "zunoHelper: nothing shown: no display could be opened (DISPLAY, WAYLAND_DISPLAY)\n");
    EXPECT_EQ(launchctlCalls(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/etc/zuno/LaunchAgents"));
}

TEST_F(ZunoHelper, KillRemovesTheJobWithLaunchctlsStatus)
{
    useFakeTools(7);
    root.writeFile("etc/zuno/LaunchAgents/com.zunosoftware.zunohelper.plist", "<plist/>");
    const HelperRun result = run({"-kill", "-help"});
    EXPECT_EQ(result.status, 7);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(launchctlCalls(), QStringList({"remove com.zunosoftware.zunohelper"}));
    EXPECT_FALSE(QFileInfo::exists(jobFile()));

    QFile::remove(root.path() + "/libexec/launchctl");
    EXPECT_EQ(run({"-kill"}).status, 0) << "launchctl cannot be started";
}
