// The launchctl stand-in starting, keeping and stopping a job in the console's graphical
// session, which a fake login manager describes.

#include "platform/PathMap.h"
#include "platform/PropertyList.h"
#include "platform/ToolRun.h"
#include "platform/UserDatabase.h"
#include "testing/FakeLogin1.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace zuno::platform;
using zuno::testing::waitUntil;

namespace {

// launchctl (the stand-in) below a temporary root, where systemd does not run.
class Launchctl : public zuno::testing::FakeLogin1Test {
protected:
    ToolRun launchctl(const QStringList &arguments)
    {
        // The macro has to be a string literal, as it is joined to "/launchctl" while compiling;
        // the full path keeps any launchctl on PATH out of the test.
        return runToCompletion(QStringLiteral(ZUNO_BUILD_LIBEXEC_DIR "/launchctl"), arguments);
    }
    // A job that writes its display and runtime folder to a file, then waits to be stopped.
    QString writeJob(const QVariantMap &extra = {})
    {
        // The shell writes to a .part file and renames it, so outputPath() appears only with its
        // full content and a test may read it as soon as it exists. exec turns the shell into
        // sleep under the same process id, so one process is the whole job, and its 60 seconds
        // outlast the waits of 20 and 10 seconds in the load test.
        QVariantMap job = {{"Label", kLabel},
                           {"ProgramArguments",
                            QStringList{"/bin/sh", "-c",
                                        "echo \"$DISPLAY\" > '" + outputPath() + ".part' && mv '" +
                                            outputPath() + ".part' '" + outputPath() + "'; exec sleep 60"}},
                           {"UserName", currentUserName()},
                           {"RunAtLoad", true}};
        // Entries of extra replace those of the same key, which lets a case put "../evil" in place
        // of kLabel.
        job.insert(extra);
        const QString path = root.makePath("etc/zuno/LaunchAgents/job.plist");
        EXPECT_TRUE(writePropertyList(path, job));
        return path;
    }
    QString outputPath() const { return root.path() + "/out"; }
    QString statePath() const { return mapPath("/private/var/run/zuno/launchd/" + kLabel + ".plist"); }

    const QString kLabel = QStringLiteral("com.zunosoftware.test.job");
    zuno::testing::ScopedTempRoot root;
};

// A process counts as ended when its /proc entry is gone or when it is a zombie, which has exited
// but keeps its entry until its parent collects it.
bool hasEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The state letter follows the command name, which may itself hold spaces and brackets, so the
    // last ')' is the anchor: in "123 (sleep) Z" it is at 10 and the letter at 12.
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

TEST_F(Launchctl, LoadsAJobIntoTheConsolesSessionAndRemovesIt)
{
    addConsoleSession("zt3", "x11");
    const QString job = writeJob();
    const ToolRun load = launchctl({"load", job});
    ASSERT_EQ(load.status, 0) << load.standardError.toStdString();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(outputPath()); }, std::chrono::seconds(20)));
    QFile output(outputPath());
    ASSERT_TRUE(output.open(QIODevice::ReadOnly));
    EXPECT_EQ(output.readAll(), ":88\n");
    // A missing file or PID reads as 0, which the next check stops before it is taken for a
    // process.
    const qint64 pid = readPropertyList(statePath()).toMap().value("PID").toLongLong();
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(hasEnded(pid));

    const ToolRun again = launchctl({"load", job});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(again.standardError.contains("already loaded")) << again.standardError.toStdString();

    const ToolRun remove = launchctl({"remove", kLabel});
    EXPECT_EQ(remove.status, 0) << remove.standardError.toStdString();
    EXPECT_TRUE(waitUntil([&] { return hasEnded(pid); }, std::chrono::seconds(10))) << "the job was stopped";
    EXPECT_FALSE(QFileInfo::exists(statePath()));
    EXPECT_EQ(launchctl({"remove", kLabel}).status, 1) << "gone";
}

TEST_F(Launchctl, KeepsALoginWindowJobWithoutStartingIt)
{
    // No console session is added here and the job has RunAtLoad set; the load with -S LoginWindow
    // must still succeed and leave only the state file.
    const QString job = writeJob({{"LimitLoadToSessionType", QStringList{"LoginWindow", "Aqua"}}});
    const ToolRun load = launchctl({"load", "-S", "LoginWindow", job});
    ASSERT_EQ(load.status, 0) << load.standardError.toStdString();
    EXPECT_TRUE(QFileInfo::exists(statePath()));
    EXPECT_EQ(launchctl({"unload", job}).status, 0);
    EXPECT_FALSE(QFileInfo::exists(statePath()));
    EXPECT_FALSE(QFileInfo::exists(outputPath()));
}

TEST_F(Launchctl, RefusesWhatItCannotRun)
{
    const struct {
        const char *what;
        QStringList arguments;
        QVariantMap job;
        const char *reason;
    } cases[] = {
        {"no graphical session", {"load"}, {}, "no graphical session at the console"},
        {"limited to the login window",
         {"load"},
         {{"LimitLoadToSessionType", "LoginWindow"}},
         "not a job for"},
        {"a label that is no file name", {"load"}, {{"Label", "../evil"}}, "no usable Label"},
        {"no program", {"load"}, {{"ProgramArguments", QStringList()}}, "no ProgramArguments"},
        {"no job file", {"load", "/nonexistent/job.plist"}, {}, "/nonexistent/job.plist"},
        {"an unknown verb", {"start"}, {}, "usage"},
    };
    for (const auto &c : cases) {
        QStringList arguments = c.arguments;
        // Only a bare "load" gets a job file; the size check comes first because constFirst()
        // needs a list that is not empty.
        if (arguments.size() == 1 && arguments.constFirst() == "load")
            arguments << writeJob(c.job);
        const ToolRun run = launchctl(arguments);
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_TRUE(run.standardError.contains(c.reason))
            << c.what << ": " << run.standardError.toStdString();
        EXPECT_FALSE(QFileInfo::exists(statePath())) << c.what;
    }
}
