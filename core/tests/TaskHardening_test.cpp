// Tasks under conditions that used to hang a run or end the process: cancels that a
// command's background children ignored or that came too early, output too large for memory
// and the bounds on lines and kept output, large input to a privileged command, empty
// expected texts.

#include "core/ZUNOLocalAdminTask.h"
#include "core/ZUNOLocalTask.h"
#include "core/ZUNOStreamDecoder.h"
#include "core/ZUNOTaskDelegate.h"
#include "core/ZUNOTaskDispatcher.h"
#include "platform/ToolMap.h"
#include "platform/ToolRun.h"
#include "testing/FakePrivilegeBackend.h"
#include "testing/FakeTool.h"
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace zuno;
using namespace zuno::core;

namespace {

// Cancels the task once the first chunk arrives and keeps what the command printed.
struct CancelOnFirstOutput : ZUNOTaskDelegate {
    QString printed;
    void taskReceivedStdout(ZUNOBaseTask &task, const QString &chunk) override
    {
        if (printed.isEmpty())
            task.cancel();
        printed += chunk;
    }
};

} // namespace

// The run must end well before the background sleep would. The background child names itself
// once it runs where it will stay, so that the test ends it in any case.
TEST(ZUNOLocalTaskCancel, EndsARunWhoseBackgroundChildHoldsTheOutput)
{
    const struct {
        const char *name;
        const char *script;
    } cases[] = {
        {"background child in the command's group", "sh -c 'echo $$; exec sleep 30' &"},
        {"background child that left the group", "setsid sh -c 'echo $$; exec sleep 30' &"},
    };
    for (const auto &c : cases) {
        ZUNOLocalTask task(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromLatin1(c.script)});
        CancelOnFirstOutput delegate;
        task.setDelegate(&delegate);
        QElapsedTimer timer;
        timer.start();
        task.runWithError();
        const qint64 elapsed = timer.elapsed();
        ::kill(pid_t(delegate.printed.trimmed().toLongLong()), SIGKILL);
        EXPECT_LT(elapsed, 15000) << c.name << ": the run waited for the background child";
        EXPECT_FALSE(task.isStdoutOpen()) << c.name;
    }
}

TEST(ZUNOLocalTaskCancel, ACancelBeforeTheRunEndsTheCommandAsItStarts)
{
    ZUNOLocalTask task(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"), QStringLiteral("sleep 30; echo late")});
    task.cancel();
    ZUNOError error;
    EXPECT_EQ(task.runWithError(&error), "");
    EXPECT_EQ(task.lastReturnCode(), SIGTERM);
    EXPECT_EQ(error.code(), 1101);

    // The cancel belonged to that run; the next one runs to its end.
    ZUNOLocalTask again(QStringLiteral("/bin/echo"), QStringList{QStringLiteral("done")});
    again.cancel();
    again.runWithError();
    EXPECT_EQ(again.runWithError(), "done");
}

namespace {

// An output of 400 MB that the caller asked to keep whole: the run must end with an error once
// memory for it runs out, not end the process.
int runOutOfMemoryForOutput()
{
    ZUNOLocalTask task(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"), QStringLiteral("head -c 400000000 /dev/zero | tr '\\\\0' x")});
    task.setOutputLimit(ZUNOBaseTask::kUnlimitedOutput);
    ZUNOError error;
    task.runWithError(&error);
    return error.code() == 1101 && error.localizedDescription().contains(QStringLiteral("Not enough memory"))
               ? 0
               : 3;
}

} // namespace

TEST(ZUNOBaseTask, OutputTooLargeForMemoryIsARunError)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves address space beyond any limit, so memory runs out by its own
    // cap instead: this program runs the case again with every allocation above 256 MB failing.
    if (qEnvironmentVariableIsSet("ZUNO_TEST_ALLOCATION_CAP")) {
        EXPECT_EQ(runOutOfMemoryForOutput(), 0);
        return;
    }
    platform::ChildProcess::Options options;
    options.extraEnvironment = {
        QStringLiteral("ZUNO_TEST_ALLOCATION_CAP=1"),
        QStringLiteral("ASAN_OPTIONS=%1:allocator_may_return_null=1:max_allocation_size_mb=256")
            .arg(qEnvironmentVariable("ASAN_OPTIONS"))};
    const platform::ToolRun run = platform::runToCompletion(
        QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
        {QStringLiteral("--gtest_filter=ZUNOBaseTask.OutputTooLargeForMemoryIsARunError")}, options);
    EXPECT_EQ(run.status, 0) << run.standardOutput.toStdString() << run.standardError.toStdString();
    EXPECT_TRUE(run.standardOutput.contains("[  PASSED  ] 1 test")) << run.standardOutput.toStdString();
#else
    // Under a limit of address space that the output must run into.
    const int result = zuno::testing::runInChild([] {
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        QFile status(QStringLiteral("/proc/self/statm"));
        if (!status.open(QIODevice::ReadOnly))
            return 1;
        const rlim_t used =
            rlim_t(status.readAll().split(' ').value(0).toULongLong()) * rlim_t(::getpagesize());
        limit.rlim_cur = used + (256u << 20);
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            return 2;
        return runOutOfMemoryForOutput();
    });
    EXPECT_EQ(result, 0);
#endif
}

namespace {

struct LineRecorder : ZUNOTaskDelegate {
    QStringList lines;
    void taskReceivedLine(ZUNOBaseTask &, const QString &line) override { lines << line; }
};

} // namespace

// A line longer than the task's bound reaches the delegate in pieces of the bound, so the
// line buffer never holds more; the kept output has a bound of its own. The same pieces come
// when no one reads the chunks' text (no output kept, a delegate of lines only).
TEST(ZUNOBaseTask, LinesLongerThanTheBoundArriveInPieces)
{
    struct Case {
        const char *name;
        const char *script;
        qsizetype limit;
        QStringList lines;
        QString output;
    };
    const QString x1m((1 << 20) + 10, QLatin1Char('x'));
    // clang-format off
    const QList<Case> cases = {
        {"pieces of the bound, the last at the separator", R"(printf 'abcdefghij\nxy\n')", 4,
         {"abcd", "efgh", "ij", "xy"}, "abcdefghij\nxy"},
        {"lines of the bound and twice the bound", R"(printf 'abcd\nabcdefgh\n')", 4,
         {"abcd", "abcd", "efgh"}, "abcd\nabcdefgh"},
        {"a surrogate pair is never split", R"(printf 'abc\360\237\230\200d\n')", 4,
         {"abc", QStringLiteral("\U0001F600d")}, QStringLiteral("abc\U0001F600d")},
        {"a line over many reads, with the default bound", R"(head -c 1048586 /dev/zero | tr '\0' x; echo)",
         ZUNOBaseTask::kDefaultLineLengthLimit, {x1m.left(1 << 20), x1m.left(10)}, x1m},
    };
    // clang-format on
    for (const Case &c : cases) {
        for (const bool kept : {true, false}) {
            LineRecorder delegate;
            ZUNOLocalTask task(QStringLiteral("/bin/sh"),
                               {QStringLiteral("-c"), QString::fromLatin1(c.script)});
            task.setDelegate(&delegate);
            task.setLineLengthLimit(c.limit);
            task.setNoOutputAccumulation(!kept);
            ZUNOError error;
            const QString output = task.runWithError(&error);
            EXPECT_EQ(delegate.lines.size(), c.lines.size()) << c.name << ", output kept: " << kept;
            EXPECT_TRUE(delegate.lines == c.lines) << c.name << ", output kept: " << kept;
            EXPECT_EQ(output, kept ? c.output : QString()) << c.name << ": the output is kept whole";
            EXPECT_TRUE(error.isNull()) << c.name;
        }
    }
}

// Past its bound the kept output stops and the run says so, also over a failed status; the
// lines still come whole, and a caller that asks for everything gets everything.
TEST(ZUNOBaseTask, KeptOutputStopsAtItsBoundWithAnError)
{
    LineRecorder delegate;
    ZUNOLocalTask task(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"), QStringLiteral(R"(printf '0123456789abcdef\n'; exit 3)")});
    task.setDelegate(&delegate);
    task.setOutputLimit(10);
    ZUNOError error;
    EXPECT_EQ(task.runWithError(&error), "0123456789");
    EXPECT_EQ(task.outputText(), "0123456789");
    EXPECT_EQ(error.code(), 1101);
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("went past 10 characters")))
        << error.localizedDescription().toStdString();
    EXPECT_EQ(task.lastReturnCode(), 3);
    EXPECT_EQ(delegate.lines, QStringList{QStringLiteral("0123456789abcdef")});

    task.setOutputLimit(ZUNOBaseTask::kUnlimitedOutput);
    error = ZUNOError();
    EXPECT_EQ(task.runWithError(&error), "0123456789abcdef");
    EXPECT_FALSE(error.localizedDescription().contains(QStringLiteral("went past")));
}

TEST(ZUNOTaskDispatcher, EmptyOrNullExpectedTextNeverMatches)
{
    for (const QString &expected : {QString(), QStringLiteral("")}) {
        ZUNOTaskDispatcher dispatcher;
        auto response = std::make_shared<ZUNOTaskResponse>();
        response->setResponseString(expected);
        response->setResponseType(ZUNOTaskResponse::EitherStream);
        int calls = 0;
        response->setHandler([&calls](ZUNOTaskResponse &, const QString &) { ++calls; });
        dispatcher.addExpectedResponse(response);
        dispatcher.notifyStdoutWithString(QStringLiteral("Password: "));
        EXPECT_EQ(calls, 0) << (expected.isNull() ? "null" : "empty");
        EXPECT_EQ(dispatcher.stdoutText(), "Password: ");
    }
}

TEST(ZUNOStreamDecoder, ChunksDecodeAsTheWholeText)
{
    const QByteArray bytes = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xff"
                             "b\xe2\x82";
    const QString whole = QString::fromUtf8(bytes.left(bytes.size() - 2)) + QChar::ReplacementCharacter;
    for (qsizetype split = 0; split <= bytes.size(); ++split) {
        ZUNOStreamDecoder decoder;
        QString text = decoder.decode(bytes.left(split));
        text += decoder.decode(bytes.mid(split));
        text += decoder.finish();
        EXPECT_EQ(text, whole) << "split at " << split;
    }
}

namespace {

// The privileged task through the test backend, which runs the shell for real as the test's
// own user; temporary folders below one of the test's own.
class AdminTaskHardening : public zuno::testing::TempRootTest {
protected:
    AdminTaskHardening() { qputenv("TMPDIR", QFile::encodeName(tmp.path())); }
    ~AdminTaskHardening() override { qunsetenv("TMPDIR"); }

    QTemporaryDir tmp;
    zuno::testing::FakePrivilegeBackend backend;
};

} // namespace

TEST_F(AdminTaskHardening, InputLargerThanTheStreamTakesIsWrittenWhileOutputIsRead)
{
    const QByteArray input(1 << 20, 'z');
    ZUNOLocalAdminTask task(QStringLiteral("/bin/cat"));
    task.setNoOutputAccumulation(false);
    task.runWithInputData(input);
    EXPECT_EQ(task.outputText().size(), input.size());
}

TEST_F(AdminTaskHardening, TheCommandGoesThroughTheToolMap)
{
    zuno::testing::FakeTool tool(root.path(), QStringLiteral("sw_vers"), "from the tool map\n");
    tool.setReadsStdin(false); // as sw_vers: the admin task leaves the input open for prompts
    platform::overrideTool(QStringLiteral("/usr/bin/sw_vers"), tool.path());
    ZUNOLocalAdminTask task(QStringLiteral("/usr/bin/sw_vers"));
    EXPECT_EQ(task.runWithError(), "from the tool map");
    platform::overrideTool(QStringLiteral("/usr/bin/sw_vers"), QString());
}

TEST_F(AdminTaskHardening, AMissingTemporaryFolderFallsBackToTmp)
{
    qputenv("TMPDIR", QFile::encodeName(tmp.filePath(QStringLiteral("gone"))));
    struct SeesTheFolder : ZUNOTaskDelegate {
        QStringList atRoot, inTmp;
        void taskReceivedLine(ZUNOBaseTask &, const QString &) override
        {
            const QStringList pattern{QStringLiteral("ZUNOLocalAdminTask.*")};
            atRoot = QDir(QStringLiteral("/")).entryList(pattern, QDir::Dirs | QDir::Hidden);
            inTmp = QDir(QStringLiteral("/tmp")).entryList(pattern, QDir::Dirs | QDir::Hidden);
        }
    } delegate;
    ZUNOLocalAdminTask task(QStringLiteral("/bin/echo"), QStringList{QStringLiteral("x")});
    task.setDelegate(&delegate);
    EXPECT_EQ(task.runWithError(), "x");
    EXPECT_TRUE(delegate.atRoot.isEmpty()) << delegate.atRoot.join(' ').toStdString();
    EXPECT_FALSE(delegate.inTmp.isEmpty());
}
