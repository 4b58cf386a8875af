// The open stand-in run as a child, as the system's code runs it: a plain operand goes to the
// desktop's opener (a fake xdg-open first on PATH), "-b <identifier>" to the application the
// identifier stands for (a fake reader's desktop entry, started through gio), and the tool
// never waits for what it started.

#include "platform/ChildProcess.h"
#include "platform/ToolMap.h"
#include "platform/ToolRun.h"
#include "testing/FakeTool.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using zuno::platform::ChildProcess;
using zuno::testing::FakeTool;
using zuno::testing::waitUntil;

// The desktop's folders in the test's root, and a fake reader registered for EPUB books.
class OpenStandIn : public zuno::testing::TempRootTest {
protected:
    OpenStandIn()
    {
        environment.set("XDG_CONFIG_HOME", QFile::encodeName(root.path() + "/config"));
        environment.set("XDG_CONFIG_DIRS", QFile::encodeName(root.path() + "/etc/xdg"));
        environment.set("XDG_DATA_HOME", QFile::encodeName(root.path() + "/share"));
        environment.set("XDG_DATA_DIRS", QFile::encodeName(root.path() + "/usr/share"));
        environment.unset("XDG_CURRENT_DESKTOP");
        environment.set("PATH", QFile::encodeName(root.path() + "/bin:") + qgetenv("PATH"));
        reader.setReadsStdin(false);
        root.writeFile("share/applications/fake-reader.desktop",
                       "[Desktop Entry]\nType=Application\nName=Reader\nExec=" +
                           QFile::encodeName(reader.path()) + " %f\nMimeType=application/epub+zip;\n");
        root.writeFile("config/mimeapps.list",
                       "[Default Applications]\napplication/epub+zip=fake-reader.desktop\n");
    }

    // Runs the stand-in (in folder when given) until it has ended and closed its output; it
    // must not need its children for that.
    zuno::platform::ToolRun open(const QStringList &args, const QString &folder = QString())
    {
        ChildProcess::Options options;
        options.workingDirectory = folder;
        ChildProcess child;
        zuno::platform::ToolRun run;
        run.started = child.start(zuno::platform::toolPath("/usr/bin/open"), args, options, &run.errorText);
        if (!run.started)
            return run;
        const auto collect = [&run](ChildProcess::Channel channel, const QByteArray &data) {
            (channel == ChildProcess::Channel::Stdout ? run.standardOutput : run.standardError) += data;
        };
        const bool closed = waitUntil([&] {
            child.pump(10, collect);
            return !child.isOutputOpen(ChildProcess::Channel::Stdout) &&
                   !child.isOutputOpen(ChildProcess::Channel::Stderr);
        });
        EXPECT_TRUE(closed) << "the stand-in kept its output open";
        if (!closed)
            child.terminate();
        run.status = child.waitForExit();
        return run;
    }

    zuno::testing::ScopedEnvironment environment;
    FakeTool reader{root.path() + "/apps", "fake-reader"};
};

TEST_F(OpenStandIn, APlainOperandGoesToTheDesktopsOpenerWhichItDoesNotWaitFor)
{
    const FakeTool xdgOpen(root.path() + "/bin", "xdg-open");
    xdgOpen.setReadsStdin(false);
    // The fake opener stays until the test lets it go through its pipe.
    const QString gate = root.path() + "/gate";
    const QString ended = root.path() + "/ended";
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    xdgOpen.setScript("read go < '" + QFile::encodeName(gate) + "'; : > '" + QFile::encodeName(ended) + "'");

    const auto run = open({"https://a.example/some%20page?q=1"});
    EXPECT_EQ(run.status, 0) << run.standardError.toStdString();
    ASSERT_TRUE(waitUntil([&] { return xdgOpen.runCount() == 1; }));
    EXPECT_EQ(xdgOpen.recordedArguments(), QStringList{"https://a.example/some%20page?q=1"});
    EXPECT_FALSE(QFile::exists(ended)) << "the opener is still running";

    const int fd = ::open(QFile::encodeName(gate).constData(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "go\n", 3), 3);
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(ended); }));
    ::close(fd);
}

TEST_F(OpenStandIn, ABundleIdentifierStartsItsApplicationWithTheOperands)
{
    const QString folder = root.makePath("books");
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct {
        QString operand;
        QString received; // what the reader gets: the file's absolute path
    } cases[] = {
        {folder + "/guide.epub", folder + "/guide.epub"},
        {"-guide.epub", folder + "/-guide.epub"}, // an operand, not an option of gio's
    };
    for (const auto &c : cases) {
        const int before = reader.runCount();
        const auto run = open({"-b", "com.apple.iBooksX", c.operand}, folder);
        EXPECT_EQ(run.status, 0) << run.errorText.toStdString() << run.standardError.toStdString();
        ASSERT_TRUE(waitUntil([&] { return reader.runCount() == before + 1; })) << c.operand.toStdString();
        EXPECT_EQ(reader.recordedArguments(), QStringList{c.received});
    }
}

TEST_F(OpenStandIn, UnknownIdentifiersAndMissingOperandsFail)
{
    const struct {
        QStringList args;
        QByteArray error;
    } cases[] = {
        {{"-b", "com.example.Unknown", "book.epub"},
         "open: Unable to find application with bundle identifier com.example.Unknown\n"},
        {{"-b", "com.apple.appstore", "macappstores://a.example/app"}, // no store registered
         "open: Unable to find application with bundle identifier com.apple.appstore\n"},
        {{}, "usage: open [-b <bundle identifier> | --] <file or address>...\n"},
        {{"-b", "com.apple.iBooksX"}, "usage: open [-b <bundle identifier> | --] <file or address>...\n"},
        {{"-x", "book.epub"}, "usage: open [-b <bundle identifier> | --] <file or address>...\n"},
    };
    for (const auto &c : cases) {
        const auto run = zuno::platform::runToCompletion(zuno::platform::toolPath("/usr/bin/open"), c.args);
        EXPECT_EQ(run.status, 1) << c.args.join(' ').toStdString();
        EXPECT_EQ(run.standardError, c.error) << c.args.join(' ').toStdString();
    }
    EXPECT_EQ(reader.runCount(), 0);
}

} // namespace
