#include "core/ZUNOErrors.h"
#include "core/ZUNOLocalTask.h"
#include "core/ZUNOTaskDelegate.h"
#include "core/ZUNOTaskResults.h"
#include "platform/ToolMap.h"
#include "platform/ZUNOException.h"
#include "testing/FakeTool.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::core;

namespace {

// Records every callback in order.
class RecordingDelegate : public ZUNOTaskDelegate {
public:
    void taskReceivedStdout(ZUNOBaseTask &, const QString &chunk) override { stdoutChunks << chunk; }
    void taskReceivedStderr(ZUNOBaseTask &, const QString &chunk) override { stderrChunks << chunk; }
    void taskReceivedLine(ZUNOBaseTask &, const QString &line) override { lines << line; }

    QStringList stdoutChunks;
    QStringList stderrChunks;
    QStringList lines;
};

// Records lines only (the task need not make the text of the chunks for it), answering each on
// stdin, so that a script can wait for a line's turn.
class AcknowledgingLines : public ZUNOTaskDelegate {
public:
    void taskReceivedLine(ZUNOBaseTask &task, const QString &line) override
    {
        lines << line;
        task.writeToStdin(QStringLiteral("\n"));
    }

    QStringList lines;
};

// Runs a shell script as a local task.
QString runShell(const QString &script, RecordingDelegate *delegate = nullptr, ZUNOError *error = nullptr)
{
    ZUNOLocalTask task(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"), script});
    task.setDelegate(delegate);
    return task.runWithError(error);
}

} // namespace

class LocalTaskInRoot : public zuno::testing::TempRootTest {};

TEST(ZUNOLocalTask, ReturnsTrimmedOutputAndExitStatus)
{
    ZUNOLocalTask task(QStringLiteral("/bin/echo"),
                       QStringList{QStringLiteral("  hello"), QStringLiteral("world")});
    ZUNOError error;
    EXPECT_EQ(task.runWithError(&error), "hello world");
    EXPECT_EQ(task.outputText(), "  hello world\n");
    EXPECT_EQ(task.lastReturnCode(), 0);
    EXPECT_TRUE(error.isNull());
    EXPECT_FALSE(task.isStdoutOpen());
    EXPECT_FALSE(task.isStderrOpen());
}

TEST(ZUNOLocalTask, NonZeroExitReturnsOutputWithError)
{
    ZUNOLocalTask task(QStringLiteral("/bin/sh"),
                       QStringList{QStringLiteral("-c"), QStringLiteral("printf word; exit 2")});
    ZUNOError error;
    EXPECT_EQ(task.runWithError(&error), "word");
    EXPECT_EQ(task.lastReturnCode(), 2);
    EXPECT_EQ(error.domain(), "com.zunosoftware.core.errors");
    EXPECT_EQ(error.code(), 1101);
    EXPECT_EQ(error.localizedDescription(), "Command failed with error code (2): '/bin/sh'");
    EXPECT_EQ(error.userInfo().value(ZUNOCoreTaskObjectKey).toString(), ZUNOErrorsMarker);
}

TEST(ZUNOLocalTask, SignalEndedCommandReportsTheSignalAndFails)
{
    ZUNOLocalTask task(QStringLiteral("/bin/sh"),
                       QStringList{QStringLiteral("-c"), QStringLiteral("kill -TERM $$")});
    ZUNOError error;
    EXPECT_EQ(task.runWithError(&error), "");
    EXPECT_EQ(task.lastReturnCode(), SIGTERM);
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("Command failed with error code (%1): '/bin/sh'").arg(SIGTERM));
}

TEST(ZUNOLocalTask, MissingExecutableGivesNullAndLeavesReturnCode)
{
    ZUNOLocalTask task(QStringLiteral("/nonexistent/tool"));
    ZUNOError error;
    EXPECT_TRUE(task.runWithError(&error).isNull());
    EXPECT_EQ(task.lastReturnCode(), -1);
    EXPECT_EQ(error.code(), 1101);
    EXPECT_EQ(error.localizedDescription(), "Task executable path not found: '/nonexistent/tool'");
}

TEST_F(LocalTaskInRoot, LocalTaskThatCannotBeExecutedGivesNullWithTheReason)
{
    const QString path = root.writeFile(QStringLiteral("not-executable"), "#!/bin/sh\necho hi\n");
    ZUNOLocalTask task(path);
    ZUNOError error;
    EXPECT_TRUE(task.runWithError(&error).isNull());
    EXPECT_EQ(error.code(), 1101);
    EXPECT_TRUE(
        error.localizedDescription().startsWith(QStringLiteral("Unable to perform operation: '%1").arg(path)))
        << error.localizedDescription().toStdString();
}

TEST(ZUNOLocalTask, ToolPathsGoThroughTheToolMap)
{
    zuno::testing::ScopedTempRoot root;
    zuno::testing::FakeTool fake(root.path(), QStringLiteral("sw_vers"), "ProductVersion: 10.9\n");
    platform::overrideTool(QStringLiteral("/usr/bin/sw_vers"), fake.path());
    ZUNOLocalTask task(QStringLiteral("/usr/bin/sw_vers"), QStringLiteral("-productVersion"));
    const QString output = task.runWithInput(QString());
    platform::overrideTool(QStringLiteral("/usr/bin/sw_vers"), QString());
    EXPECT_EQ(output, "ProductVersion: 10.9");
    EXPECT_EQ(fake.recordedArguments(), QStringList{QStringLiteral("-productVersion")});
}

TEST(ZUNOLocalTask, WithoutWaitingTheReturnCodeStaysUnset)
{
    ZUNOLocalTask task(QStringLiteral("/bin/sh"),
                       QStringList{QStringLiteral("-c"), QStringLiteral("echo x; exit 3")});
    task.setWaitUntilDone(false);
    ZUNOError error;
    EXPECT_EQ(task.runWithError(&error), "x");
    EXPECT_EQ(task.lastReturnCode(), -1);
    EXPECT_TRUE(error.isNull());
}

TEST(ZUNOLocalTask, InputDataIsPassedAndStdinClosed)
{
    ZUNOLocalTask task(QStringLiteral("/usr/bin/tr"),
                       QStringList{QStringLiteral("a-z"), QStringLiteral("A-Z")});
    EXPECT_EQ(task.runWithInput(QStringLiteral("hello\n")), "HELLO");
}

TEST(ZUNOLocalTask, LargeInputAndOutputFlowWithoutDeadlock)
{
    // More than a pipe holds in each direction: input is written only as the command reads it.
    const QByteArray input = QByteArray("abcdefghij\n").repeated(100000);
    ZUNOLocalTask task(QStringLiteral("/usr/bin/tr"),
                       QStringList{QStringLiteral("a-z"), QStringLiteral("A-Z")});
    EXPECT_EQ(task.runWithInputData(input), QString::fromLatin1(input.toUpper()).trimmed());
}

TEST(ZUNOLocalTask, DelegateAnswersAPromptOnStdin)
{
    class Answering : public RecordingDelegate {
    public:
        void taskReceivedStdout(ZUNOBaseTask &task, const QString &chunk) override
        {
            RecordingDelegate::taskReceivedStdout(task, chunk);
            if (chunk.contains(QStringLiteral("Username:")))
                task.writeToStdin(QStringLiteral("alice\n"));
        }
    } delegate;
    ZUNOError error;
    const QString output =
        runShell(QStringLiteral("printf 'Username: '; read name; echo \"hello $name\""), &delegate, &error);
    EXPECT_EQ(output, "Username: hello alice");
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(delegate.lines, QStringList{QStringLiteral("Username: hello alice")});
}

TEST(ZUNOLocalTask, WritingToAClosedStdinIsTracedAndTheRunGoesOn)
{
    class LateWriter : public ZUNOTaskDelegate {
    public:
        void taskReceivedStdout(ZUNOBaseTask &task, const QString &) override
        {
            task.writeToStdin(QStringLiteral("x"));
        }
    } delegate;
    ZUNOLocalTask task(QStringLiteral("/bin/sh"),
                       QStringList{QStringLiteral("-c"), QStringLiteral("exec 0<&-; echo out")});
    task.setDelegate(&delegate);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(task.runWithError(), "out");
    const std::string traces = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(traces.find(" --> STDIN: Broken pipe"), std::string::npos) << traces;
}

TEST(ZUNOLocalTask, LineSplitting)
{
    struct Case {
        const char *name;
        const char *printfFormat; // the command's output, as a printf format
        QStringList lines;
        QString output;
    };
    const QList<Case> cases = {
        {"LF", "a\\nb\\n", {"a", "b"}, "a\nb"},
        {"CRLF gives an extra empty line", "a\\r\\nb\\n", {"a", "", "b"}, "a\r\nb"},
        {"VT", "a\\vb\\v", {"a", "b"}, "a\vb"},
        {"FF", "a\\fb\\f", {"a", "b"}, "a\fb"},
        {"CR", "a\\rb\\r", {"a", "b"}, "a\rb"},
        {"NEL", "a\\302\\205b\\302\\205", {"a", "b"}, QStringLiteral("a\u0085b")},
        {"LINE SEPARATOR", "a\\342\\200\\250b\\n", {"a", "b"}, QStringLiteral("a\u2028b")},
        {"PARAGRAPH SEPARATOR", "a\\342\\200\\251b\\n", {"a", "b"}, QStringLiteral("a\u2029b")},
        {"unterminated tail is no line", "a\\nrest", {"a"}, "a\nrest"},
        {"separators amid a long ASCII run",
         "0123456\\v89abcdef\\rghijklmnopqrstu\\fvwxyz\\n",
         {"0123456", "89abcdef", "ghijklmnopqrstu", "vwxyz"},
         "0123456\v89abcdef\rghijklmnopqrstu\fvwxyz"},
    };
    for (const Case &c : cases) {
        RecordingDelegate delegate;
        const QString output =
            runShell(QStringLiteral("printf '%1'").arg(QString::fromLatin1(c.printfFormat)), &delegate);
        EXPECT_EQ(delegate.lines, c.lines) << c.name;
        EXPECT_EQ(output, c.output) << c.name;
    }
}

// Large outputs are split the way their decoded text is, wherever the reads and the reader's
// own pieces fall: lines of every length from empty to a few hundred characters, over tens of
// kilobytes, with a character or a separator other than the line feed placed at the edges
// where plain ASCII stops being taken as such; and the same lines come when no one reads the
// chunks' text (no output kept, a delegate of lines only), where a chunk's lines are made one
// by one until one is not plain ASCII.
TEST_F(LocalTaskInRoot, LargeOutputsSplitIntoTheLinesOfTheirText)
{
    QByteArray ascii;
    for (int i = 0; ascii.size() < 48 * 1024; ++i)
        ascii += QByteArray(i % 301, char('a' + i % 26)) + '\n';
    const auto with = [&ascii](qsizetype at, const QByteArray &bytes) {
        return QByteArray(ascii).replace(at, bytes.size(), bytes);
    };
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const QList<Case> cases = {
        {"plain ASCII", ascii},
        {"a two-byte character across 16 KiB", with(16 * 1024 - 1, "\303\251")},
        {"a carriage return past 16 KiB", with(20000, "\r")},
        {"a vertical tab in the last bytes", with(ascii.size() - 3, "\v")},
        {"a line separator at 32 KiB", with(32 * 1024, "\342\200\250")},
    };
    for (const Case &c : cases) {
        const QString file = root.writeFile(QStringLiteral("output"), c.bytes);
        RecordingDelegate delegate;
        ZUNOLocalTask task(QStringLiteral("/bin/cat"), file);
        task.setDelegate(&delegate);
        task.runWithError();
        const QString text = QString::fromUtf8(c.bytes);
        static const QRegularExpression separators(QStringLiteral(R"([\n\x0b\x0c\r\x{85}\x{2028}\x{2029}])"));
        QStringList lines = text.split(separators);
        lines.removeLast(); // the text ends with a separator: nothing after it
        EXPECT_EQ(task.outputText(), text) << c.name;
        EXPECT_EQ(delegate.stdoutChunks.join(QString()), text) << c.name;
        ASSERT_EQ(delegate.lines.size(), lines.size()) << c.name;
        EXPECT_TRUE(delegate.lines == lines) << c.name;

        // The first chunk tells the task that the delegate reads no chunk; the file comes after.
        AcknowledgingLines linesOnly;
        ZUNOLocalTask streaming(QStringLiteral("/bin/sh"),
                                {QStringLiteral("-c"), QStringLiteral("echo; read a; cat \"$0\""), file});
        streaming.setDelegate(&linesOnly);
        streaming.setNoOutputAccumulation(true);
        streaming.runWithError();
        lines.prepend(QString());
        ASSERT_EQ(linesOnly.lines.size(), lines.size()) << c.name << ", lines only";
        EXPECT_TRUE(linesOnly.lines == lines) << c.name << ", lines only";
    }
}

// Where no one reads the chunks' text, a line goes on across reads whatever its bytes: plain
// ASCII after plain ASCII, a character after plain ASCII, a character that a read split; each
// printf is a read of its own (the script waits for the line before it). The text kept or read
// gives the same lines.
TEST(ZUNOLocalTask, LinesGoOnAcrossReadsWhenNoOneReadsTheChunks)
{
    struct Case {
        const char *name;
        const char *script;
        QStringList lines;
    };
    const QList<Case> cases = {
        {"plain ASCII", R"(printf 'one\nab'; read a; printf 'cd\nlast')", {"one", "abcd"}},
        {"a character after plain ASCII",
         R"(printf 'one\nab'; read a; printf 'c\303\251\ntwo\n')",
         {"one", QStringLiteral("abc\u00e9"), "two"}},
        {"a character split by the reads",
         R"(printf 'one\nab\303'; read a; printf '\251d\nthree\n')",
         {"one", QStringLiteral("ab\u00e9d"), "three"}},
        {"a carriage return in the next read",
         R"(printf 'one\nab'; read a; printf 'c\rd\n')",
         {"one", "abc", "d"}},
    };
    for (const Case &c : cases) {
        for (const bool kept : {false, true}) {
            AcknowledgingLines delegate;
            ZUNOLocalTask task(QStringLiteral("/bin/sh"),
                               {QStringLiteral("-c"), QString::fromLatin1(c.script)});
            task.setDelegate(&delegate);
            task.setNoOutputAccumulation(!kept);
            ZUNOError error;
            task.runWithError(&error);
            EXPECT_EQ(delegate.lines, c.lines) << c.name << ", output kept: " << kept;
            EXPECT_TRUE(error.isNull()) << c.name;
        }
    }
}

// A delegate that hands its chunks on to another delegate's default handler still gets every
// chunk, also where the task keeps no output.
TEST(ZUNOLocalTask, ADelegateThatHandsChunksOnGetsEveryChunk)
{
    class HandingOn : public ZUNOTaskDelegate {
    public:
        void taskReceivedStdout(ZUNOBaseTask &task, const QString &chunk) override
        {
            chunks << chunk;
            m_next.taskReceivedStdout(task, chunk);
            task.writeToStdin(QStringLiteral("\n"));
        }

        QStringList chunks;

    private:
        ZUNOTaskDelegate m_next;
    } delegate;
    ZUNOLocalTask task(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"), QStringLiteral("printf 'a\\n'; read x; printf 'b\\n'")});
    task.setDelegate(&delegate);
    task.setNoOutputAccumulation(true);
    task.runWithError();
    EXPECT_EQ(delegate.chunks, (QStringList{QStringLiteral("a\n"), QStringLiteral("b\n")}));
}

TEST(ZUNOLocalTask, PartialLinesContinueAcrossReadsAndStreams)
{
    // The script goes on only when the delegate acknowledges a chunk, so each printf arrives
    // as a read of its own.
    class Acknowledging : public RecordingDelegate {
    public:
        void taskReceivedStdout(ZUNOBaseTask &task, const QString &chunk) override
        {
            RecordingDelegate::taskReceivedStdout(task, chunk);
            task.writeToStdin(QStringLiteral("\n"));
        }
        void taskReceivedStderr(ZUNOBaseTask &task, const QString &chunk) override
        {
            RecordingDelegate::taskReceivedStderr(task, chunk);
            task.writeToStdin(QStringLiteral("\n"));
        }
    } delegate;
    const QString output =
        runShell(QStringLiteral("printf ab; read a; printf 'c\\n' >&2; read b; printf 'd\\ne'"), &delegate);
    EXPECT_EQ(delegate.stdoutChunks, (QStringList{QStringLiteral("ab"), QStringLiteral("d\ne")}));
    EXPECT_EQ(delegate.stderrChunks, QStringList{QStringLiteral("c\n")});
    EXPECT_EQ(delegate.lines, (QStringList{QStringLiteral("abc"), QStringLiteral("d")}));
    EXPECT_EQ(output, "abc\nd\ne");
}

// Output written to both streams in turn comes out in that order, in the text and the lines,
// whether the reader wakes between the writes or after both.
TEST(ZUNOLocalTask, BothStreamsKeepTheOrderOfASequentialCommand)
{
    for (int run = 0; run < 50; ++run) {
        RecordingDelegate delegate;
        ZUNOLocalTask task(QStringLiteral("/bin/sh"),
                           {QStringLiteral("-c"), QStringLiteral("echo one; echo two >&2")});
        task.setDelegate(&delegate);
        task.runWithError();
        ASSERT_EQ(task.outputText(), "one\ntwo\n") << "run " << run;
        ASSERT_EQ(delegate.lines, QStringList({"one", "two"})) << "run " << run;
    }
}

TEST(ZUNOLocalTask, DecodesUtf8SplitAcrossReadsAndReplacesInvalidBytes)
{
    struct Case {
        const char *name;
        const char *script;
        QString output;
    };
    const QList<Case> cases = {
        {"two-byte character split", "printf 'caf\\303'; sleep 0.2; printf '\\251!'",
         QStringLiteral("caf\u00e9!")},
        {"four-byte character split twice",
         "printf '\\360\\237'; sleep 0.2; printf '\\230'; sleep 0.2; printf '\\200'",
         QStringLiteral("\U0001F600")},
        {"invalid byte", "printf 'a\\377b'", QStringLiteral("a\uFFFDb")},
        {"unfinished character at the end", "printf 'a\\342\\202'", QStringLiteral("a\uFFFD")},
    };
    for (const Case &c : cases) {
        RecordingDelegate delegate;
        ZUNOError error;
        EXPECT_EQ(runShell(QString::fromLatin1(c.script), &delegate, &error), c.output) << c.name;
        EXPECT_EQ(delegate.stdoutChunks.join(QString()), c.output) << c.name;
        EXPECT_TRUE(error.isNull()) << c.name;
    }
}

TEST(ZUNOLocalTask, NoOutputAccumulationStillDeliversLines)
{
    RecordingDelegate delegate;
    ZUNOLocalTask task(QStringLiteral("/bin/sh"),
                       QStringList{QStringLiteral("-c"), QStringLiteral("printf 'a\\nb\\n'")});
    task.setDelegate(&delegate);
    task.setNoOutputAccumulation(true);
    EXPECT_EQ(task.runWithError(), "");
    EXPECT_EQ(delegate.lines, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(LocalTaskInRoot, LocalTaskRunsInItsCurrentDirectory)
{
    ZUNOLocalTask task(QStringLiteral("/bin/pwd"));
    task.setCurrentDirectoryPath(root.path());
    EXPECT_EQ(task.runWithError(), QDir(root.path()).canonicalPath());
}

TEST(ZUNOLocalTask, RunForDictionaryParsesOutputAsPropertyList)
{
    const QByteArray plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                             "<key>name</key><string>zuno</string></dict></plist>\n";
    ZUNOLocalTask task(QStringLiteral("/bin/cat"));
    EXPECT_EQ(task.runForDictionaryWithInput(plist).toMap().value(QStringLiteral("name")).toString(), "zuno");

    ZUNOError untouched = ZUNOError::withMessage(QStringLiteral("d"), 7, QStringLiteral("kept"));
    EXPECT_FALSE(task.runForDictionaryWithInput(QByteArray("not a plist"), &untouched).isValid());
    EXPECT_EQ(untouched.code(), 7);
}

TEST(ZUNOLocalTask, CancelTerminatesTheRunningCommand)
{
    class Canceling : public ZUNOTaskDelegate {
    public:
        void taskReceivedStdout(ZUNOBaseTask &task, const QString &) override { task.cancel(); }
    } delegate;
    ZUNOLocalTask task(QStringLiteral("/bin/sh"),
                       QStringList{QStringLiteral("-c"), QStringLiteral("echo started; exec sleep 30")});
    task.setDelegate(&delegate);
    ZUNOError error;
    EXPECT_EQ(task.runWithError(&error), "started");
    EXPECT_EQ(task.lastReturnCode(), SIGTERM);
    EXPECT_EQ(error.code(), 1101);
}

// A command whose output never pauses still lets the caller's queued calls and timers run
// between its reads; the run ends once both ran, or at a deadline.
TEST(ZUNOLocalTask, TheCallersEventsRunWhileOutputFloods)
{
    class CancelingOnceServed : public ZUNOTaskDelegate {
    public:
        void taskReceivedStdout(ZUNOBaseTask &task, const QString &) override
        {
            if ((queuedCallRan && timerFired) || deadline.hasExpired())
                task.cancel();
        }
        bool queuedCallRan = false;
        bool timerFired = false;
        QDeadlineTimer deadline{zuno::testing::scaled(std::chrono::seconds(10))};
    } delegate;
    ZUNOLocalTask task(QStringLiteral("/usr/bin/yes"));
    task.setDelegate(&delegate);
    task.setNoOutputAccumulation(true);
    QObject context;
    QMetaObject::invokeMethod(
        &context, [&delegate] { delegate.queuedCallRan = true; }, Qt::QueuedConnection);
    QTimer::singleShot(20, &context, [&delegate] { delegate.timerFired = true; });
    task.runWithError();
    EXPECT_TRUE(delegate.queuedCallRan);
    EXPECT_TRUE(delegate.timerFired);
    EXPECT_FALSE(delegate.deadline.hasExpired());
}

TEST(ZUNOLocalTask, Description)
{
    ZUNOLocalTask task(QStringLiteral("/bin/echo"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(task.description(), "<ZUNOLocalTask: /bin/echo (a, b)>");
}

TEST(ZUNOBaseTask, AbstractStepsRaiseMethodNotImplemented)
{
    ZUNOBaseTask task(QStringLiteral("/bin/echo"));
    ZUNOError error;
    EXPECT_EQ(task.runWithError(&error), "");
    EXPECT_EQ(error.code(), 1101);
    EXPECT_EQ(error.localizedDescription().toStdString(),
              "Unable to perform operation: 'Must implement performTaskWithInput: method in "
              "child class'");
    try {
        task.writeToStdin(QStringLiteral("x"));
        FAIL() << "no exception";
    } catch (const ZUNOException &exception) {
        EXPECT_EQ(exception.name(), "Method not implemented");
        EXPECT_EQ(exception.reason(), "Must implement writeToStdin: method in child class");
    }
}

TEST(ZUNOTaskResults, JoinsChunksPerStream)
{
    ZUNOTaskResults results;
    ZUNOBaseTask task(QStringLiteral("/bin/true"));
    results.taskReceivedStdout(task, QStringLiteral("ab"));
    results.taskReceivedStdout(task, QStringLiteral("cd"));
    EXPECT_TRUE(results.hasStdoutText());
    EXPECT_EQ(results.stdoutText(), "abcd");
    EXPECT_FALSE(results.hasStderrText());
    EXPECT_EQ(results.stderrText(), "");
}
