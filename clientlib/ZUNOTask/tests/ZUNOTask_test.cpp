#include "clientlib/ZUNOTask/ZUNOArguments.h"
#include "clientlib/ZUNOTask/ZUNONotifyingTask.h"
#include "clientlib/ZUNOTask/ZUNOTask.h"
#include "clientlib/ZUNOTask/ZUNOTaskDelegate.h"
#include "platform/KeptOutput.h"
#include "platform/MemoryUsage.h"
#include "platform/ToolMap.h"
#include "testing/FakeTool.h"
#include "testing/ProcessState.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace zuno;
using namespace zuno::agent;

namespace {

QStringList shell(const QString &script, const QStringList &arguments = {})
{
    return QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"), script, QStringLiteral("sh")} +
           arguments;
}

// Takes every chunk and records the callbacks in order, as "started", "chunk:<text>".
class RecordingDelegate : public ZUNOTaskDelegate {
public:
    explicit RecordingDelegate(QStringList *events, bool takesChunks = true)
        : m_events(events), m_takesChunks(takesChunks)
    {
    }
    void taskStartedProcess(ZUNOTask &task) override
    {
        *m_events << QStringLiteral("started");
        startedPid = task.processId();
        statusWhileRunning = task.terminationStatus();
    }
    bool respondsToTaskReadString() const override { return m_takesChunks; }
    void taskReadString(ZUNOTask &task, const QString &chunk) override
    {
        *m_events << QStringLiteral("chunk:") + chunk;
        if (onChunk)
            onChunk(task, chunk);
    }

    std::function<void(ZUNOTask &, const QString &)> onChunk;
    qint32 startedPid = 0;
    int statusWhileRunning = -1;

private:
    QStringList *m_events;
    bool m_takesChunks;
};

// Records the console hook and the failure texts instead of printing them.
class RecordingTask : public ZUNOTask {
public:
    explicit RecordingTask(QStringList *events = nullptr) : m_events(events) {}
    QStringList failures;

protected:
    void writeToConsole(const QString &text) override
    {
        if (m_events)
            *m_events << QStringLiteral("console:") + text;
    }
    void logError(const QString &message, bool verbose) override
    {
        failures << (verbose ? QStringLiteral("verbose ") : QStringLiteral("always ")) + message;
    }

private:
    QStringList *m_events;
};

struct RunCase {
    const char *name;
    QStringList arguments;
    QString answer; // null: none
    bool ignoreStderr;
    bool streaming;
    QString expected;
    std::optional<qint64> errorCode;
};

} // namespace

TEST(ZUNOTask, MainRunTable)
{
    const RunCase cases[] = {
        {"merged streams arrive in order",
         shell("printf a; printf b >&2; printf c"),
         {},
         false,
         false,
         "abc",
         {}},
        {"merged streams while streaming",
         shell("printf a; printf b >&2; printf c"),
         {},
         false,
         true,
         "abc",
         {}},
        {"stderr apart is dropped without streaming",
         shell("printf a; printf b >&2; printf c"),
         {},
         true,
         false,
         "ac",
         {}},
        {"stderr apart reaches a streaming result", shell("printf err >&2"), {}, true, true, "err", {}},
        {"an answer arrives with a newline, then end of file",
         shell("cat; printf '[eof]'"),
         "abc",
         true,
         false,
         "abc\n[eof]",
         {}},
        {"an empty answer is a lone newline", shell("wc -c"), "", true, false, "1", {}},
        {"without an answer stdin is at end of file", shell("cat; printf done"), {}, true, false, "done", {}},
        {"output is stripped at both ends",
         shell("printf '  \\n\\t hello  world \\n\\n'"),
         {},
         true,
         false,
         "hello  world",
         {}},
        {"a silent child gives the empty text", shell("true"), {}, true, true, "", {}},
        {"a non-zero exit keeps its output", shell("echo out; exit 3"), {}, true, false, "out", 3},
        {"a signal's number is the status", shell("kill -TERM $$"), {}, true, false, "", 15},
        {"an empty list cannot start", {}, {}, true, false, "", ZUNOTaskStartFailedCode},
        {"a missing program cannot start",
         {"/nonexistent/tool"},
         {},
         true,
         false,
         "",
         ZUNOTaskStartFailedCode},
        {"a folder is no program", {"/tmp"}, {}, true, false, "", ZUNOTaskStartFailedCode},
    };
    for (const RunCase &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList events;
        RecordingDelegate delegate(&events, c.streaming);
        RecordingTask task;
        task.setDelegate(&delegate);
        ZUNOError error;
        const QString output = task.execute(c.arguments, c.answer, &error, c.ignoreStderr, false);
        EXPECT_EQ(output, c.expected);
        EXPECT_FALSE(output.isNull());
        if (!c.errorCode) {
            EXPECT_TRUE(error.isNull()) << error.code();
            continue;
        }
        EXPECT_EQ(error.domain(), ZUNOTaskErrorDomain);
        EXPECT_EQ(error.code(), *c.errorCode);
        if (*c.errorCode != ZUNOTaskStartFailedCode) {
            EXPECT_TRUE(error.userInfo().isEmpty());
        }
    }
}

TEST(ZUNOTask, StartFailureIsLoggedWithTheListAndNoCallbacks)
{
    QStringList events;
    RecordingDelegate delegate(&events);
    RecordingTask task(&events);
    task.setDelegate(&delegate);
    EXPECT_EQ(task.execute({"/nonexistent/tool", "two words"}, QString(), nullptr, false, true), "");
    EXPECT_EQ(
        task.failures,
        QStringList{"verbose Error executing command: (\n    /nonexistent/tool,\n    \"two words\"\n)"});
    EXPECT_TRUE(events.isEmpty());
}

// The error of a start that failed says why: a program that is not there (nor at the end of a
// link) is not installed; a file or folder that cannot be run is not accessible.
TEST(ZUNOTask, AStartFailureSaysWhy)
{
    zuno::testing::ScopedTempRoot root;
    const QString plainFile = root.writeFile(QStringLiteral("plain"), "#!/bin/sh\n");
    const QString danglingLink = root.path() + QStringLiteral("/dangling");
    ASSERT_TRUE(QFile::link(root.path() + QStringLiteral("/nowhere"), danglingLink));
    const struct {
        const char *what;
        QString program;
        QString reason;
    } cases[] = {
        {"missing", "/nonexistent/tool", "The program is not installed: /nonexistent/tool"},
        {"a link to nothing", danglingLink, "The program is not installed: " + danglingLink},
        {"not executable", plainFile, "launch path not accessible: " + plainFile},
        {"a folder", "/tmp", "launch path not accessible: /tmp"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RecordingTask task;
        ZUNOError error;
        EXPECT_EQ(task.execute({c.program}, QString(), &error, false, false), "");
        EXPECT_EQ(error.code(), ZUNOTaskStartFailedCode);
        EXPECT_EQ(error.localizedDescription(), c.reason);
    }
}

namespace {

// A subclass that gives its children an environment of its own.
class EnvironmentTask : public ZUNOTask {
public:
    explicit EnvironmentTask(const QStringList &entries) : m_entries(entries) {}

protected:
    void setupEnvironment() override { setEnvironment(m_entries); }

private:
    QStringList m_entries;
};

} // namespace

TEST(ZUNOTask, ChildrenGetExactlyTheEnvironmentGiven)
{
    EnvironmentTask task({"A=1", "ODD-NAME=x y", "=no name", "no value", "B="});
    ZUNOError error;
    EXPECT_EQ(task.execute({"/usr/bin/env"}, &error), "A=1\nODD-NAME=x y\nB=");
    EXPECT_TRUE(error.isNull());
    // Merged standard error, and a program whose path holds a "=".
    zuno::testing::ScopedTempRoot root;
    const QString odd = root.makePath("a=b/env");
    ASSERT_TRUE(QFile::link("/usr/bin/env", odd));
    EXPECT_EQ(EnvironmentTask({"A=1"}).execute({odd}, QString(), nullptr, false, false), "A=1");
    const QString pwd = "PWD=" + QDir::currentPath();
    EXPECT_EQ(EnvironmentTask({"A=1", pwd}).execute({odd}, QString(), nullptr, false, false), "A=1\n" + pwd);
    EXPECT_EQ(task.execute(shell("printf \"$A\" >&2"), QString(), nullptr, false, false), "1");
}

TEST(ZUNOTask, EachChunkGoesToConsoleThenDelegate)
{
    zuno::testing::ScopedTempRoot root;
    const QString go = root.path() + "/go";
    QStringList events;
    RecordingDelegate delegate(&events);
    // The second half of "é" is written only after the first chunk was handed on.
    delegate.onChunk = [&](ZUNOTask &, const QString &) { QFile(go).open(QIODevice::WriteOnly); };
    RecordingTask task(&events);
    task.setDelegate(&delegate);
    const QString output = task.execute(
        shell("printf 'a\\303'; while [ ! -e \"$1\" ]; do sleep 0.01; done; printf '\\251b'", {go}),
        QString(), nullptr, true, true);
    EXPECT_EQ(output, QString::fromUtf8("a\xc3\xa9"
                                        "b"));
    EXPECT_EQ(events, QStringList({"started", "console:a", "chunk:a",
                                   QString::fromUtf8("console:\xc3\xa9"
                                                     "b"),
                                   QString::fromUtf8("chunk:\xc3\xa9"
                                                     "b")}));
    EXPECT_GT(delegate.startedPid, 0);
    EXPECT_EQ(task.processId(), delegate.startedPid);
    EXPECT_EQ(delegate.statusWhileRunning, 0);
    EXPECT_EQ(task.terminationStatus(), 0);
}

TEST(ZUNOTask, ConsoleOutputPrintsEachChunkOnALine)
{
    ZUNOTask task;
    ::testing::internal::CaptureStdout();
    const QString output = task.execute(shell("printf 'no newline'"), QString(), nullptr, false, true);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "no newline\n");
    EXPECT_EQ(output, "no newline");
}

TEST(ZUNOTask, TerminateFromACallbackEndsTheRun)
{
    QStringList events;
    RecordingDelegate delegate(&events);
    delegate.onChunk = [](ZUNOTask &task, const QString &) { task.terminate(); };
    ZUNOTask task;
    task.setDelegate(&delegate);
    ZUNOError error;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(task.execute(shell("echo started; exec sleep 10"), &error), "started");
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(error.code(), 15);
}

// A cancel from another thread ends the child of the run in progress, in the main run and in the
// bounded one, which says nothing of a time-out then; a cancel before the start ends the child as
// it starts. A child that was not ended says "late".
TEST(ZUNOTask, ACancelFromAnyThreadEndsTheRunAlsoBeforeItsStart)
{
    const QTemporaryDir folder;
    const QString started = folder.filePath(QStringLiteral("started"));
    const struct {
        const char *what;
        bool bounded;
        bool beforeStart;
        bool ignoresTerminate = false;
    } cases[] = {
        {"the main run, while it runs", false, false},
        {"the bounded run, while it runs", true, false},
        {"the main run, before its start", false, true},
        // Killed after the grace the time-out gives.
        {"the bounded run of a child that ignores the terminate signal", true, false, true},
    };
    for (const auto &c : cases) {
        const QStringList script = shell(QString(c.ignoresTerminate ? "trap '' TERM; " : "") +
                                             "echo started > \"$1\"; sleep 10 > /dev/null 2>&1 & wait $!; "
                                             "echo late",
                                         {started});
        SCOPED_TRACE(c.what);
        QFile::remove(started);
        RecordingTask task;
        if (c.beforeStart)
            task.cancel();
        std::thread canceller([&] {
            if (!c.beforeStart &&
                zuno::testing::waitUntil([&] { return QFile::exists(started); }, std::chrono::seconds(10)))
                task.cancel();
        });
        ZUNOError error;
        const QString output =
            c.bounded ? task.executeWithTimeout(script, 60, &error) : task.execute(script, &error);
        canceller.join();
        EXPECT_EQ(output, "");
        EXPECT_EQ(error.code(), c.bounded ? 0 : 15) << "ended by the terminate signal";
        EXPECT_TRUE(task.failures.isEmpty()) << task.failures.join('\n').toStdString();
    }
}

TEST(ZUNOTask, SuspendAndResumeReachTheChildOfTheRun)
{
    const QTemporaryDir folder;
    const QString go = folder.filePath(QStringLiteral("go"));
    QStringList events;
    RecordingDelegate delegate(&events);
    bool stopped = false;
    bool continued = false;
    delegate.onChunk = [&](ZUNOTask &task, const QString &chunk) {
        if (!chunk.contains(QStringLiteral("ready")))
            return;
        task.suspend();
        stopped =
            zuno::testing::waitUntil([&] { return zuno::testing::processState(task.processId()) == 'T'; });
        task.resume();
        continued =
            zuno::testing::waitUntil([&] { return zuno::testing::processState(task.processId()) != 'T'; });
        QFile(go).open(QIODevice::WriteOnly); // lets the child end
    };
    ZUNOTask task;
    task.setDelegate(&delegate);
    ZUNOError error;
    EXPECT_EQ(task.execute(shell("echo ready; while [ ! -e \"$1\" ]; do sleep 0.01; done; echo done", {go}),
                           &error),
              "ready\ndone");
    EXPECT_TRUE(error.isNull());
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(continued);
    task.suspend(); // between runs: nothing to signal
}

TEST(ZUNOTask, TimeOutEndsTheChildNearTheLimit)
{
    RecordingTask task;
    ZUNOError error;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(task.executeWithTimeout(shell("echo partial; exec sleep 10"), 1, &error), "partial");
    EXPECT_GE(timer.elapsed(), 1000);
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(error.domain(), ZUNOTaskErrorDomain);
    EXPECT_EQ(error.code(), 15);
    EXPECT_EQ(task.failures, QStringList{"always Exception Encountered: The timeout was reached before the "
                                         "command finished executing."});
}

TEST(ZUNOTask, TimeOutRunThatEndsInTimeHasNoError)
{
    RecordingTask task;
    ZUNOError error;
    EXPECT_EQ(task.executeWithTimeout(shell("echo out; exit 3"), 5, &error), "out");
    EXPECT_TRUE(error.isNull());
    EXPECT_TRUE(task.failures.isEmpty());
    EXPECT_EQ(task.executeWithTimeout({"/nonexistent/tool"}, 5, &error), "");
    EXPECT_EQ(error.code(), ZUNOTaskStartFailedCode);
}

TEST(ZUNOTask, FileFedRunDeletesItsFileInEveryCase)
{
    zuno::testing::ScopedTempRoot root;
    struct Case {
        const char *name;
        QStringList arguments;
        QString expected;
        std::optional<qint64> errorCode;
        int failures;
    } cases[] = {
        {"success", shell("cat"), "fed\ncontent", {}, 0},
        {"non-zero exit", shell("cat; exit 2"), "fed\ncontent", 2, 0},
        {"start failure", {"/nonexistent/tool"}, "", {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = root.writeFile("input", "fed\ncontent\n");
        RecordingTask task;
        ZUNOError error;
        EXPECT_EQ(task.executeWithStdinFromFile(c.arguments, path, &error), c.expected);
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(error.isNull() ? std::nullopt : std::optional<qint64>(error.code()), c.errorCode);
        EXPECT_EQ(task.failures.size(), c.failures);
    }
    RecordingTask task;
    EXPECT_EQ(task.executeWithStdinFromFile(shell("cat"), root.path() + "/missing"), "");
    ASSERT_EQ(task.failures.size(), 1);
    EXPECT_TRUE(task.failures.first().startsWith("always Exception Encountered: "));
}

TEST(ZUNOTask, NoHangOnLargeOutputOrInput)
{
    zuno::testing::ScopedTempRoot root;
    ZUNOTask task;
    // 10 MB on each stream at once, standard error held apart and read by nobody.
    const QString output = task.execute(shell("(yes | head -c 10000000 >&2) & yes | head -c 10000000; wait"),
                                        QString(), nullptr, true, false);
    EXPECT_EQ(output.size(), 10000000 - 1);
    // A large file fed to a child that writes while it reads.
    const QByteArray big(4 * 1024 * 1024, 'x');
    const QString path = root.writeFile("big", big);
    EXPECT_EQ(task.executeWithStdinFromFile(shell("cat; cat >&2 </dev/null"), path).size(), big.size());
}

namespace {

// The most heap in use above what was in use at its start, sampled on a thread of its own
// every millisecond until growth() is asked.
class HeapPeakSampler {
public:
    HeapPeakSampler() : m_start(platform::heapBytesInUse()), m_peak(m_start), m_thread([this] { sample(); })
    {
    }
    ~HeapPeakSampler() { stop(); }

    qint64 growth()
    {
        stop();
        return std::max(m_peak, platform::heapBytesInUse()) - m_start;
    }

private:
    void sample()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stopped) {
            m_peak = std::max(m_peak, platform::heapBytesInUse());
            m_wake.wait_for(lock, std::chrono::milliseconds(1));
        }
    }
    void stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    const qint64 m_start;
    qint64 m_peak;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopped = false;
    std::thread m_thread;
};

// Counts the characters streamed to it, keeping none.
class ChunkCounter : public ZUNOTaskDelegate {
public:
    bool respondsToTaskReadString() const override { return true; }
    void taskReadString(ZUNOTask &, const QString &chunk) override { characters += chunk.size(); }
    qsizetype characters = 0;
};

} // namespace

// A child that prints twice the bound: every kind of run keeps the first part alone and
// says so, and memory stays near the bound instead of growing with the output. A text whose
// UTF-8 bytes pass the bound while its characters do not is kept whole.
TEST(ZUNOTask, OutputPastTheBoundIsCutWithAnErrorAndItsMemoryBounded)
{
    constexpr qsizetype kBound = platform::KeptOutput::kDefaultLimit;
    const QStringList pastTheBound =
        shell(QStringLiteral("head -c %1 /dev/zero | tr '\\0' x").arg(2 * kBound));
    // 127 bytes and 64 characters a line: 83,820,000 bytes, 42,240,000 characters.
    constexpr int kAccentLines = 660000;
    const QString accents(63, QChar(0xE9));
    const QStringList manyBytes =
        shell(QStringLiteral("yes '%1' | head -n %2").arg(accents).arg(kAccentLines));
    const QString bound(kBound, QLatin1Char('x'));
    const struct {
        const char *name;
        std::function<QString(ZUNOTask &, ZUNOError *)> run;
        bool streamed;
    } cases[] = {
        {"collected whole",
         [&](ZUNOTask &task, ZUNOError *error) { return task.execute(pastTheBound, error); }, false},
        {"streamed to a delegate",
         [&](ZUNOTask &task, ZUNOError *error) { return task.execute(pastTheBound, {}, error, true, false); },
         true},
        {"with a time-out",
         [&](ZUNOTask &task, ZUNOError *error) { return task.executeWithTimeout(pastTheBound, 600, error); },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ZUNOTask task;
        ChunkCounter counter;
        if (c.streamed)
            task.setDelegate(&counter);
        ZUNOError error;
        HeapPeakSampler heap;
        const QString output = c.run(task, &error);
        const qint64 growth = heap.growth();
        EXPECT_EQ(output.size(), kBound);
        EXPECT_TRUE(output == bound);
        EXPECT_EQ(error.domain(), ZUNOTaskErrorDomain);
        EXPECT_EQ(error.code(), ZUNOTaskOutputCutCode);
        EXPECT_EQ(error.localizedDescription(),
                  QStringLiteral("The output of /bin/sh went past %1 characters; only the first %1 were kept")
                      .arg(kBound));
        // In bytes a bound's character: the bound's text takes 2, the result and its copy while
        // it is trimmed 4. The whole output would take 8 while it is trimmed, 6 with its bytes.
        EXPECT_LT(growth, 5 * kBound) << growth / (1 << 20) << " MiB";
        EXPECT_EQ(counter.characters, c.streamed ? 2 * kBound : 0) << "a reader still gets every chunk";
    }

    ZUNOTask task;
    ZUNOError error;
    const QString output = task.execute(manyBytes, &error);
    EXPECT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
    EXPECT_TRUE(output == QStringList(kAccentLines, accents).join(QLatin1Char('\n')))
        << "more bytes than the bound but fewer characters: " << output.size();
}

TEST(ZUNOTask, ArgumentStringSurvivesTheShell)
{
    const auto roundTrip = [](const QStringList &list) {
        ZUNOTask task;
        const QString output =
            task.execute({"/bin/sh", "-c", "printf '[%s]\\0' " + ZUNOArguments::argumentString(list)});
        QStringList back = output.split(QChar(0));
        back.removeLast();
        for (QString &element : back)
            element = element.mid(1, element.size() - 2);
        return back;
    };
    const QStringList hostile = {"it's", "two words", "$HOME", "back\\slash", "new\nline",
                                 "",     "'",         "''",    "-n",          "*",
                                 "`id`", "$(id)",     "\"q\"", "é ü",         ";&|<>"};
    for (const QString &element : hostile)
        EXPECT_EQ(roundTrip({element}), QStringList{element});
    EXPECT_EQ(roundTrip(hostile), hostile);
    EXPECT_EQ(ZUNOArguments::argumentString({}), "");
    EXPECT_FALSE(ZUNOArguments::argumentString({}).isNull());
    EXPECT_EQ(ZUNOArguments::argumentString({"a", "it's"}), "'a' 'it'\\''s'");

    QRandomGenerator random(11);
    const QString alphabet = QStringLiteral("ab '\"\\$`!*?;&|<>(){}[]#~=%\t\n");
    for (int round = 0; round < 20; ++round) {
        QStringList list;
        for (int n = random.bounded(1, 5); n > 0; --n) {
            QString element;
            for (int length = random.bounded(0, 8); length > 0; --length)
                element += alphabet.at(random.bounded(alphabet.size()));
            list << element;
        }
        EXPECT_EQ(roundTrip(list), list);
    }
}

TEST(ZUNOTask, RunAsUserGoesThroughSuWithOneCommandText)
{
    zuno::testing::ScopedTempRoot root;
    const zuno::testing::FakeTool su(root.path(), "su", "ran\n");
    platform::overrideTool("/usr/bin/su", su.path());
    ZUNOTask task;
    EXPECT_EQ(task.executeAsUser({"/bin/echo", "it's"}, "alice"), "ran");
    platform::overrideTool("/usr/bin/su", QString());
    EXPECT_EQ(su.recordedArguments(), QStringList({"-l", "alice", "-c", "'/bin/echo' 'it'\\''s'"}));
}

TEST(ZUNOTask, RunAsRealUsers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "su without a password needs root";
    ZUNOTask task;
    ZUNOError error;
    EXPECT_EQ(task.executeAsUser(shell("printf '%s|' \"$(id -un)\" \"$@\"", {"it's", "a b"}), "root", &error),
              "root|it's|a b|");
    EXPECT_TRUE(error.isNull());
    // nobody's login shell refuses every command: the run reaches it as nobody.
    EXPECT_EQ(task.executeAsUser({"/usr/bin/id", "-un"}, "nobody", &error),
              "This account is currently not available.");
    EXPECT_EQ(error.code(), 1);
}

TEST(ZUNOTask, PropertyListResult)
{
    ZUNOTask task;
    const QVariant plist = task.executeReturningPlist(
        shell("printf '<plist version=\"1.0\"><dict><key>a</key><string>b</string></dict></plist>'"));
    EXPECT_EQ(plist.toMap().value("a"), "b");
    EXPECT_FALSE(task.executeReturningPlist(shell("echo no plist")).isValid());
    ZUNOError error;
    EXPECT_FALSE(task.executeReturningPlist(shell("exit 4"), &error).isValid());
    EXPECT_EQ(error.code(), 4);
}

TEST(ZUNOTask, BackgroundRunIsForgotten)
{
    zuno::testing::ScopedTempRoot root;
    const QString marker = root.path() + "/ran";
    RecordingTask task;
    task.executeInBackground(shell("echo ran > \"$1\"", {marker}));
    EXPECT_TRUE(zuno::testing::waitUntil([&] { return QFile(marker).size() > 0; }));
    task.executeInBackground({"/nonexistent/tool"});
    EXPECT_EQ(task.failures,
              QStringList{"verbose Error executing command [(\n    /nonexistent/tool\n)] The program is "
                          "not installed: /nonexistent/tool"});
}

TEST(ZUNONotifyingTask, ReportsToItsCallables)
{
    ZUNONotifyingTask task;
    QStringList events;
    task.setNotifyProcessStarted([&](ZUNONotifyingTask &started) {
        events << QStringLiteral("started %1").arg(started.processId() > 0);
    });
    // Without dataRead there is no streaming: a standard error held apart is dropped.
    EXPECT_EQ(task.execute(shell("printf out; printf err >&2")), "out");
    task.setNotifyDataRead([&](const QString &chunk, ZUNONotifyingTask &) { events << chunk; });
    EXPECT_EQ(task.execute(shell("printf err >&2")), "err");
    EXPECT_EQ(events, QStringList({"started 1", "started 1", "err"}));
}

namespace {

// Notivo's tests stand in for the runner like this: the main run is the one seam.
class RecordedRun : public ZUNONotifyingTask {
public:
    using ZUNONotifyingTask::execute;
    QString execute(const QStringList &arguments, const QString &, ZUNOError *, bool, bool) override
    {
        runs << arguments;
        return QStringLiteral("");
    }
    QList<QStringList> runs;
};

} // namespace

TEST(ZUNONotifyingTask, RunAsUserGoesThroughTheMainRun)
{
    RecordedRun task;
    task.executeAsUser({"/opt/notivo", "-message", "it's"}, "alice");
    ASSERT_EQ(task.runs.size(), 1);
    EXPECT_EQ(task.runs.first(),
              QStringList({"/usr/bin/su", "-l", "alice", "-c", "'/opt/notivo' '-message' 'it'\\''s'"}));
}
