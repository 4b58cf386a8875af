/*
 * Exercises the client log, the console output and the capture of policy log lines through
 * ZBLogging, with the storage and line reduction behind that capture. A logged event is stamped
 * and appended to the log, which is compressed into a numbered generation once it has reached a
 * threshold; a line that cannot be logged goes to standard error. A started capture keeps what
 * some of the printing calls print, within an optional byte budget. Level, capture and success
 * flag are static state, so tests reset or restart them where one step would affect the next.
 */
#include "agent/ZBLogLevelSettings.h"
#include "agent/ZBPolicyLogStorage.h"
#include "agent/tests/AgentTestKit.h"
#include "platform/Groups.h"
#include "platform/ToolMap.h"
#include "testing/FakeTool.h"
#include "testing/ManualClock.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <clocale>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace zuno;
using namespace zuno::agent;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// For n = 1 this is the log's path followed by .1.gz; a higher number is an older generation.
QString generation(int n)
{
    return ZBLogging::logFilePath() + QStringLiteral(".%1.gz").arg(n);
}

// The decompressed content of a generation, passed through a shell filter ("cat", "wc -c").
QByteArray gunzip(const QString &path, const QString &filter = QStringLiteral("cat"))
{
    QProcess shell;
    // The path goes in as $1, so blanks or quotes in it need no escaping. The filter becomes part
    // of the script, so it may carry options. The extra sh fills $0.
    shell.start("/bin/sh", {"-c", "gzip -dc \"$1\" | " + filter, "sh", path});
    shell.waitForFinished(zuno::testing::scaledMsecs(std::chrono::seconds(60)));
    return shell.readAllStandardOutput();
}

QByteArray tail(const QString &path, qint64 bytes)
{
    QFile file(path);
    // A file shorter than the wanted bytes makes the seek position negative, and the result is
    // then empty. Seeking spares reading a log of a hundred million bytes.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(file.size() - bytes))
        return QByteArray();
    return file.read(bytes);
}

// A log of exactly size bytes, holes but for the marker at its start.
void makeLog(qint64 size, const QByteArray &marker)
{
    QDir().mkpath(QFileInfo(ZBLogging::logFilePath()).path());
    QFile file(ZBLogging::logFilePath());
    // A failed assertion leaves only this helper; the calling test goes on. Truncating matters
    // where a test calls this twice: the earlier content must not survive behind the marker.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(marker);
    ASSERT_TRUE(file.resize(size));
}

class ClientLog : public testkit::AgentTest {
protected:
    // The line feed that ends the last line adds an empty element, so one logged line gives size 2
    // and three give 4. A missing log gives size 1.
    QStringList logLines() const { return QString::fromUtf8(readFile(ZBLogging::logFilePath())).split('\n'); }
};

} // namespace

TEST_F(ClientLog, LineFormatWithAFixedClockAndLocale)
{
    const char *previous = std::setlocale(LC_TIME, nullptr);
    // The copy is needed because the next setlocale call may overwrite the text that the pointer
    // refers to.
    const std::string saved = previous ? previous : "C";
    std::setlocale(LC_TIME, "C");
    {
        // Given as local time because the line is stamped in local time; as UTC, the expected
        // 09:05:01 would fail on a machine in another zone.
        zuno::testing::ManualClock clock(QDateTime(QDate(2025, 3, 4), QTime(9, 5, 1), Qt::LocalTime));
        ZBLogging::logEvent("first line\nwith a newline");
        clock.advance(1000);
        ZBLogging::logEvent("second");
    }
    std::setlocale(LC_TIME, saved.c_str());
    const QString pid = QString::number(::getpid());
    // A line feed inside a message is written as it is, so its second half stands without a stamp.
    EXPECT_EQ(QString::fromUtf8(readFile(ZBLogging::logFilePath())),
              "Tue Mar 04 09:05:01 Test Mac zuno[" + pid + "]: first line\nwith a newline\n" +
                  "Tue Mar 04 09:05:02 Test Mac zuno[" + pid + "]: second\n");
}

TEST_F(ClientLog, FolderAndFileAreCreatedWithTheirAttributes)
{
    ZBLogging::logEvent("created");
    const QString folder = QFileInfo(ZBLogging::logFilePath()).path();
    EXPECT_EQ(folder, root.path() + "/var/log");
    struct stat folderInfo {};
    struct stat fileInfo {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &folderInfo), 0);
    ASSERT_EQ(::stat(QFile::encodeName(ZBLogging::logFilePath()).constData(), &fileInfo), 0);
    // The mask drops the file type bits that st_mode also holds; set-id and sticky bits stay in
    // the comparison and must be clear.
    EXPECT_EQ(folderInfo.st_mode & 07777, 0755u);
    EXPECT_EQ(fileInfo.st_mode & 07777, 0644u);
    // Only root can give files to another owner, so ownership is not checked for an ordinary user.
    if (::geteuid() == 0) {
        const gid_t admin = platform::hostGroupId(platform::kAdminGroupId);
        EXPECT_EQ(folderInfo.st_uid, 0u);
        EXPECT_EQ(folderInfo.st_gid, admin);
        EXPECT_EQ(fileInfo.st_uid, 0u);
        EXPECT_EQ(fileInfo.st_gid, admin);
    }
}

// An agent run as its user may not open the machine's log, and a named pipe in the log's place
// is no log: its lines reach standard error whole, after one line that names the file and why.
TEST_F(ClientLog, LinesNoLogTakesGoToStandardError)
{
    const QString log = ZBLogging::logFilePath();
    int pipeReader = -1;
    const struct {
        const char *what;
        bool asNobody;
        std::function<void()> prepare;
        QString reason;
    } cases[] = {
        {"a file in the folder's place", false, [&] { root.writeFile("var/log", ""); }, "Not a directory"},
        {"a folder that only root may write, as nobody", true,
         [&] {
             // The row before left a plain file named log here; it has to go, or the folder cannot
             // be made.
             QFile::remove(root.makePath("var/log"));
             // Made by root, so the user nobody may not write in it. The test's root folder is
             // opened to 0755 so that this user can get down to it and to the file that collects
             // the errors.
             QDir().mkpath(root.makePath("var/log"));
             ::chmod(QFile::encodeName(root.path()).constData(), 0755);
         },
         "Permission denied"},
        // Read by someone, so that a log that took it would write into it without waiting.
        {"a named pipe in the log's place", false,
         [&] {
             QFile::remove(root.makePath("var/log"));
             QDir().mkpath(root.makePath("var/log"));
             const QByteArray pipe = QFile::encodeName(log);
             // With O_NONBLOCK a reader opens the pipe at once although there is no writer yet.
             // This runs in the test process, so the descriptor is still there for the read at the
             // end.
             if (::mkfifo(pipe.constData(), 0644) == 0)
                 pipeReader = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
         },
         "Not a regular file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asNobody && ::geteuid() != 0)
            continue;
        c.prepare();
        // The two rows not run as nobody share the name stderr-0, so the file is written empty
        // again for each row. Mode 0666 lets the user nobody open it for writing.
        const QString errors = root.writeFile(QStringLiteral("stderr-%1").arg(c.asNobody), "");
        ::chmod(QFile::encodeName(errors).constData(), 0666);
        // Runs in a child, so redirecting descriptor 2 leaves the test's own standard error alone.
        // Both events go through one process because the notice is expected once, before the first
        // of them.
        const auto body = [&] {
            const int fd = ::open(QFile::encodeName(errors).constData(), O_WRONLY | O_APPEND);
            if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0)
                return 1;
            ZBLogging::logEvent("first");
            ZBLogging::logEvent("second");
            return 0;
        };
        ASSERT_EQ(c.asNobody ? zuno::testing::runUnprivileged(body) : zuno::testing::runInChild(body), 0);
        const QStringList lines = QString::fromUtf8(readFile(errors)).split('\n');
        ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].endsWith("]: Unable to write to the client log " + log + ": " + c.reason +
                                      "; its lines go to standard error"))
            << lines[0].toStdString();
        EXPECT_TRUE(lines[1].contains(" Test Mac zuno[") && lines[1].endsWith("]: first"))
            << "a line as the log would hold it: " << lines[1].toStdString();
        EXPECT_TRUE(lines[2].endsWith("]: second"));
        EXPECT_EQ(lines[3], "");
    }
    ASSERT_GE(pipeReader, 0);
    char got[16];
    // Had a line gone into the pipe, read would return its bytes; 0 means that no writer is left,
    // and -1 that nothing could be read.
    EXPECT_LE(::read(pipeReader, got, sizeof got), 0) << "nothing went into the pipe";
    ::close(pipeReader);
}

TEST_F(ClientLog, LevelTable)
{
    // Blanks around the word and its case do not matter, but the word must match whole:
    // "debugging" and "de bug" give the normal level.
    const struct {
        const char *text;
        int level;
    } cases[] = {
        {"debug", ZBLogLevelSettings::ZBLogLevelDebug},   {"  Debug \n", ZBLogLevelSettings::ZBLogLevelDebug},
        {"DEBUG", ZBLogLevelSettings::ZBLogLevelDebug},   {"debugging", ZBLogLevelSettings::ZBLogLevelNormal},
        {"de bug", ZBLogLevelSettings::ZBLogLevelNormal}, {"", ZBLogLevelSettings::ZBLogLevelNormal},
        {"normal", ZBLogLevelSettings::ZBLogLevelNormal},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZBLogLevelSettings::logLevelTypeFromString(c.text), c.level) << c.text;
    EXPECT_EQ(ZBLogLevelSettings::logLevelTypeFromString(QString()), ZBLogLevelSettings::ZBLogLevelNormal);
}

TEST_F(ClientLog, DebugLinesFollowTheLevelReadOnce)
{
    // This first call settles the level as normal, since there are no preferences yet; the file
    // written next is therefore ignored until the reset.
    ZBLogging::logExtreme("without preferences");
    root.writeFile("etc/zuno/com.zunosoftware.zuno.plist",
                   "<plist version=\"1.0\"><dict><key>global_log_level</key><string> Debug\n</string></dict>"
                   "</plist>");
    ZBLogging::logExtreme("still normal: the level was read once");
    EXPECT_EQ(ZBLogging::globalLogLevel(), ZBLogLevelSettings::ZBLogLevelNormal);
    EXPECT_FALSE(QFile::exists(ZBLogging::logFilePath()));

    // Drops the remembered level, so the next call reads the preferences. The value there carries
    // a blank and a line feed around the word, and still counts as debug.
    ZBLogging::resetStaticVariables();
    ZBLogging::logExtreme("now in debug");
    EXPECT_EQ(ZBLogging::globalLogLevel(), ZBLogLevelSettings::ZBLogLevelDebug);
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.first().endsWith("]: [DEBUG] now in debug")) << lines.first().toStdString();
}

TEST_F(ClientLog, ConsoleGating)
{
    // Returns what one call writes to standard output, so an empty string means that the call
    // stayed silent.
    const auto printed = [](const std::function<void()> &print) {
        ::testing::internal::CaptureStdout();
        print();
        return QString::fromStdString(::testing::internal::GetCapturedStdout());
    };
    EXPECT_EQ(printed([] { ZBLogging::printlnVerbose("hidden"); }), "");
    EXPECT_EQ(printed([] { ZBLogging::println("shown"); }), "shown\n");
    EXPECT_EQ(printed([] { ZBLogging::println(QString()); }), "");
    ZBCommand::setDebug(true);
    EXPECT_EQ(printed([] { ZBLogging::debugPrintln("debug asks and clears"); }), "");
    // Stays on for the rest of the test. It brings out the verbose calls with their prefix, while
    // logEventAndPrint prints without one.
    ZBCommand::setVerbose(true);
    EXPECT_EQ(printed([] { ZBLogging::printlnVerbose("line"); }), " verbose: line\n");
    EXPECT_EQ(printed([] { ZBLogging::logEventAndPrintVerbose("both"); }), " verbose: both\n");
    EXPECT_EQ(printed([] { ZBLogging::logEventAndPrint("always"); }), "always\n");
    EXPECT_EQ(printed([] { ZBLogging::logError(ZUNOError(), "no error, no line"); }), "");
    EXPECT_EQ(printed([] {
                  ZBLogging::logError(ZUNOError::withMessage("com.example", 7, "went wrong"),
                                      "Error while testing");
              }),
              " verbose: Error while testing: Error Domain=com.example Code=7 \"went wrong\"\n");
    const QStringList lines = logLines();
    // Three events and the empty tail: the println calls do not reach the log, and neither does
    // the error that holds nothing.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines.at(0).endsWith("]: both"));
    EXPECT_TRUE(lines.at(1).endsWith("]: always"));
    EXPECT_TRUE(
        lines.at(2).endsWith("]: Error while testing: Error Domain=com.example Code=7 \"went wrong\""));
}

TEST_F(ClientLog, RotationKeepsTenGenerations)
{
    ZBLogging::setRotationThreshold(64);
    // Each round writes one line, then enough filler to reach the threshold: the next line
    // rotates first and stands alone in the new log.
    for (int round = 1; round <= 12; ++round) {
        // The message alone is 68 characters in round 1, above the threshold of 64 even before the
        // stamp is counted.
        ZBLogging::logEvent(QStringLiteral("round %1 ").arg(round) + QString(60, 'x'));
        ASSERT_EQ(logLines().size(), 2) << "round " << round;
    }
    // Twelve rounds make eleven rotations: round 12 is still in the log, round 11 in generation 1
    // and round 2 in generation 10, so round 1 has dropped out. The blank and x after the number
    // keep round 1 from matching round 11.
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        // Generation n holds the round 12 - n.
        EXPECT_TRUE(gunzip(generation(n)).contains(QStringLiteral("round %1 x").arg(12 - n).toUtf8()));
    }
    EXPECT_FALSE(QFile::exists(generation(11)));
    for (int n = 1; n <= 10; ++n)
        EXPECT_FALSE(gunzip(generation(n)).contains("round 1 x")) << "the oldest round is gone";
    const QStringList left = QDir(QFileInfo(ZBLogging::logFilePath()).path()).entryList(QDir::Files);
    EXPECT_EQ(left.size(), 12) << left.join(' ').toStdString(); // the log, its lock and ten generations
}

TEST_F(ClientLog, RotatesAtOneHundredMillionBytes)
{
    // One byte below the threshold, and the size is tested before the line is added: the line is
    // appended although it takes the log past one hundred million.
    makeLog(99999999, "first log\n");
    ZBLogging::logEvent("fits");
    EXPECT_FALSE(QFile::exists(generation(1)));
    EXPECT_GT(QFileInfo(ZBLogging::logFilePath()).size(), 99999999);
    EXPECT_EQ(tail(ZBLogging::logFilePath(), 8), "]: fits\n");

    // Reaching the threshold exactly is enough to rotate. The old content moves out first, so the
    // new line is alone in the log.
    makeLog(100000000, "second log\n");
    ZBLogging::logEvent("rotated first");
    ASSERT_TRUE(QFile::exists(generation(1)));
    EXPECT_EQ(logLines().size(), 2);
    EXPECT_TRUE(logLines().first().endsWith("]: rotated first"));
    // Counting in the shell keeps the hundred million bytes out of the test's memory. The exact
    // count also shows that the new line did not slip into the old log.
    EXPECT_EQ(gunzip(generation(1), "wc -c").trimmed(), "100000000");
    EXPECT_EQ(gunzip(generation(1), "head -c 11"), "second log\n");
}

TEST_F(ClientLog, WhatOtherWritersDoIsSeenWithinTheLookInterval)
{
    zuno::testing::ManualClock clock;
    ZBLogging::setRotationThreshold(100000);
    ZBLogging::logEvent("first");
    // Another writer removes the log: lines reach a new one once the interval has passed.
    ASSERT_TRUE(QFile::remove(ZBLogging::logFilePath()));
    // The clock moves only when told to, so the look interval passes here and does not depend on
    // how fast the test runs.
    clock.advance(100);
    ZBLogging::logEvent("after the removal");
    ASSERT_EQ(logLines().size(), 2);
    EXPECT_TRUE(logLines().first().endsWith("]: after the removal"));
    // Another writer fills the log to the threshold: near it every line looks first.
    makeLog(95000, "filled by another writer\n");
    clock.advance(100);
    ZBLogging::logEvent("looked at");
    // The clock is not advanced after this, so the rotation can only come from a look that did not
    // wait for the interval: 95000 of 100000 bytes already counted as near.
    makeLog(100000, "full\n");
    ZBLogging::logEvent("rotated at once");
    EXPECT_EQ(gunzip(generation(1), "head -c 5"), "full\n");
    EXPECT_TRUE(logLines().first().endsWith("]: rotated at once"));
}

TEST_F(ClientLog, FailedCompressionKeepsTheLog)
{
    ZBLogging::setRotationThreshold(32);
    const zuno::testing::FakeTool gzip(root.path() + "/tools", "gzip", {}, "gzip: disk full\n", 1);
    platform::overrideTool("/usr/bin/gzip", gzip.path());
    // A stamp takes 37 characters plus the process id, so one line exceeds the threshold of 32 by
    // itself. The second and the third event thus both find the log grown enough to try a
    // rotation, which makes the two runs.
    ZBLogging::logEvent(QStringLiteral("kept ") + QString(40, 'k'));
    ZBLogging::logEvent("after a failed rotation");
    ZBLogging::logEvent("and another");
    platform::overrideTool("/usr/bin/gzip", QString());
    EXPECT_EQ(gzip.runCount(), 2); // tried again once the log grew by another threshold
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines.at(0).contains("kept kkk"));
    EXPECT_TRUE(lines.at(2).endsWith("]: and another"));
    // Nothing but the log and its lock is left behind.
    EXPECT_EQ(QDir(QFileInfo(ZBLogging::logFilePath()).path()).entryList(QDir::Files),
              QStringList({"zuno.log", "zuno.log.lock"}));
    // Failed attempts do not end rotation: the next one succeeds, and the generation holds the
    // lines gathered meanwhile.
    ZBLogging::logEvent("the real tool rotates");
    EXPECT_TRUE(gunzip(generation(1)).contains("and another"));
}

TEST_F(ClientLog, EightThreadsWriteWholeLines)
{
    constexpr int kThreads = 8;
    constexpr int kLines = 500;
    ::testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                ZBLogging::logEventAndPrint(QStringLiteral("thread %1 line %2 ").arg(t).arg(i) +
                                            QString(100, QChar(char16_t('a' + t))));
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    const QString console = QString::fromStdString(::testing::internal::GetCapturedStdout());
    // The group takes one letter and \2{99} asks for the same letter 99 times more, which makes
    // the 100 that were written; a line mixed from two threads fails.
    const QRegularExpression message(QStringLiteral("^thread (\\d) line \\d+ ([a-h])\\2{99}$"));
    const QRegularExpression logLine(
        QStringLiteral("^\\w{3} \\w{3} \\d\\d \\d\\d:\\d\\d:\\d\\d Test Mac zuno\\[\\d+\\]: "));
    // The console has no stamp, so its prefix pattern matches the empty start and the whole line
    // is taken as the message.
    for (const auto &[name, text, prefix] :
         {std::tuple{"console", console, QRegularExpression("^")},
          std::tuple{"log", QString::fromUtf8(readFile(ZBLogging::logFilePath())), logLine}}) {
        SCOPED_TRACE(name);
        QStringList lines = text.split('\n');
        EXPECT_EQ(lines.takeLast(), "");
        EXPECT_EQ(lines.size(), kThreads * kLines);
        for (const QString &line : lines) {
            const QRegularExpressionMatch start = prefix.match(line);
            ASSERT_TRUE(start.hasMatch()) << line.toStdString();
            const QRegularExpressionMatch whole = message.match(line.mid(start.capturedEnd()));
            ASSERT_TRUE(whole.hasMatch()) << line.toStdString();
            // Number and letter must come from one thread: thread 3 writes the letter d, and d
            // minus a is 3.
            EXPECT_EQ(whole.captured(1).toInt(), whole.captured(2).at(0).unicode() - 'a');
        }
    }
}

namespace {

QString truncationSummary(int budget)
{
    return QStringLiteral("[Log data was truncated to a max size of %1 bytes]").arg(budget);
}

// The budget that leaves `left` bytes for the text of a store's first event.
constexpr quint64 leaving(quint64 left)
{
    // With 690 bytes of general overhead and 23 for a message, leaving(64) is a budget of 777.
    return ZBPolicyLogStorage::generalOverheadSize + ZBPolicyLogStorage::perMessageOverheadSize + left;
}

} // namespace

TEST(PolicyLogStorage, BudgetTable)
{
    const QString a200(200, 'a');
    const QString b100(100, 'b');
    const QString twoByte = QStringLiteral("\u00e9").repeated(40); // 80 bytes
    // The 63 letters and the e fill 64 bytes exactly; the accent adds two bytes but belongs to the
    // e. The cut therefore falls after 66 bytes, two over the budget, and drops only the zzz.
    const QString combined = QString(63, 'a') + QStringLiteral("e\u0301zzz");
    // With a budget of 1000, a200 takes 690 + 23 + 200 = 913 bytes. Of the 87 left, 23 go to the
    // overhead of b100, so 64 of its 100 bytes are kept.
    const struct {
        const char *name;
        // Zero switches the limit off, as the first row shows with a line of 100000 bytes.
        quint64 budget;
        QStringList lines;
        QStringList events;
        // Counts overheads and kept text in UTF-8 bytes, but not the summary line. With a budget
        // of 700 the 10 bytes left do not cover the 23 of overhead, so the total stays at 690.
        quint64 total;
        quint64 truncatedEvents;
        // Bytes lost, not characters: 40 two-byte characters cut to 32 lose 16 bytes. A line that
        // comes after the cut adds its full length, as in 36 + 10.
        quint64 truncatedBytes;
    } cases[] = {
        {"no budget keeps every line whole",
         0,
         {a200, QString(100000, 'x'), "c"},
         {a200, QString(100000, 'x'), "c"},
         690 + 200 + 100000 + 1 + 3 * 23,
         0,
         0},
        {"a line that fits", 1000, {a200}, {a200}, 913, 0, 0},
        {"the line that does not fit is cut and summed up",
         1000,
         {a200, b100},
         {a200, b100.left(64), truncationSummary(1000)},
         1000,
         1,
         36},
        {"after the cut lines are only counted, one summary",
         1000,
         {a200, b100, "third line"},
         {a200, b100.left(64), truncationSummary(1000)},
         1000,
         2,
         36 + 10},
        {"two-byte characters, 64 bytes left",
         leaving(64),
         {twoByte},
         {twoByte.left(32), truncationSummary(int(leaving(64)))},
         leaving(64),
         1,
         16},
        {"two-byte characters, 65 bytes left: the character holding the byte stays whole",
         leaving(65),
         {twoByte},
         {twoByte.left(33), truncationSummary(int(leaving(65)))},
         leaving(65) + 1,
         1,
         14},
        {"a combining mark stays with its letter",
         leaving(64),
         {combined},
         {combined.left(65), truncationSummary(int(leaving(64)))},
         leaving(64) + 2,
         1,
         3},
        {"10 bytes left: the line is dropped whole",
         700,
         {"a line of 20 bytes.."},
         {truncationSummary(700)},
         690,
         1,
         20},
        {"an empty line is not kept or counted", 1000, {"", a200, ""}, {a200}, 913, 0, 0},
        {"a null text is not kept", 1000, {QString()}, {}, 690, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ZBPolicyLogStorage storage;
        storage.setMaxPolicyLogBytes(c.budget);
        for (const QString &line : c.lines)
            storage.addLogEvent(line);
        EXPECT_EQ(storage.logEvents(), c.events);
        EXPECT_EQ(storage.totalLengthOfEvents(), c.total);
        EXPECT_EQ(storage.truncatedEvents(), c.truncatedEvents);
        EXPECT_EQ(storage.truncatedBytes(), c.truncatedBytes);
        EXPECT_EQ(storage.summaryEventAdded(), c.truncatedEvents != 0);
        // Returns the storage to its first state, budget included, so a limit has to be set again
        // before reuse. The total goes back to the general overhead and not to zero.
        storage.clean();
        EXPECT_EQ(storage.logEvents(), QStringList());
        EXPECT_EQ(storage.totalLengthOfEvents(), ZBPolicyLogStorage::generalOverheadSize);
        EXPECT_FALSE(storage.stopRecordingEvents() || storage.summaryEventAdded() ||
                     storage.truncatedEvents() || storage.truncatedBytes() || storage.maxPolicyLogBytes());
    }
}

TEST_F(ClientLog, CaptureTakesWhatPrintlnPrintsWhileOn)
{
    // Lets the verbose calls print, so that their absence from the capture below is a choice of
    // the capture and not just silence.
    ZBCommand::setVerbose(true);
    ZBCommand::setDebug(true);
    const auto printAll = [](const QString &tag) {
        ZBLogging::println(tag + " println");
        ZBLogging::logEventAndPrint(tag + " logEventAndPrint");
        ZBLogging::synchronizedPrintln(tag + " synchronizedPrintln");
        ZBLogging::printlnVerbose(tag + " printlnVerbose");
        ZBLogging::debugPrintln(tag + " debugPrintln");
        ZBLogging::logEvent(tag + " logEvent");
        ZBLogging::logEventAndPrintVerbose(tag + " logEventAndPrintVerbose");
        ZBLogging::logError(tag + " logError");
        ZBLogging::logExtreme(tag + " logExtreme");
    };
    ::testing::internal::CaptureStdout();
    printAll("before");
    EXPECT_EQ(ZBLogging::policyLogEvents(), QStringList()) << "the capture is off at first";

    ZBLogging::startPolicyLogging();
    printAll("on");
    ZBLogging::stopPolicyLogging();
    printAll("stopped");
    // Restarting goes on with the list as it was, so the new line joins the two from before the
    // stop.
    ZBLogging::restartPolicyLogging();
    ZBLogging::println("restarted");
    ::testing::internal::GetCapturedStdout();
    // Of the nine calls in printAll only println and logEventAndPrint are captured; the other
    // seven are left out even while the capture is on.
    EXPECT_EQ(ZBLogging::policyLogEvents(), QStringList({"on println", "on logEventAndPrint", "restarted"}));
    EXPECT_FALSE(ZBLogging::logTruncated());

    // Three bytes are left for text, so the event is cut to "a n" and the summary follows. The
    // earlier events are gone.
    ZBLogging::startPolicyLoggingWithLimit(leaving(3));
    ZBLogging::addToPolicyEvents("a new capture starts empty");
    EXPECT_EQ(ZBLogging::policyLogEvents(), QStringList({"a n", truncationSummary(int(leaving(3)))}));
    EXPECT_TRUE(ZBLogging::logTruncated());
    ZBLogging::clearPolicyLogEvents();
    EXPECT_FALSE(ZBLogging::logTruncated());
    EXPECT_EQ(ZBLogging::policyLogEvents(), QStringList());
}

TEST_F(ClientLog, PolicySuccessFlag)
{
    const struct {
        const char *name;
        std::function<void()> steps;
        bool success;
    } cases[] = {
        {"true at first", [] {}, true},
        {"false, then true stays false",
         [] {
             // The capture has to be on first, since results are ignored while it is off, as the
             // last row shows.
             ZBLogging::startPolicyLogging();
             ZBLogging::addToPolicySuccess(false);
             ZBLogging::addToPolicySuccess(true);
         },
         false},
        {"a clear sets it again",
         [] {
             ZBLogging::startPolicyLogging();
             ZBLogging::addToPolicySuccess(false);
             ZBLogging::clearPolicyLogEvents();
         },
         true},
        {"a start sets it again",
         [] {
             ZBLogging::startPolicyLogging();
             ZBLogging::addToPolicySuccess(false);
             ZBLogging::startPolicyLoggingWithLimit(1000);
         },
         true},
        {"untouched while the capture is off",
         [] {
             ZBLogging::startPolicyLogging();
             ZBLogging::stopPolicyLogging();
             ZBLogging::addToPolicySuccess(false);
         },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The flag and the capture are static; the reset gives every row the same start, which the
        // row without steps relies on.
        ZBLogging::resetStaticVariables();
        c.steps();
        EXPECT_EQ(ZBLogging::getPolicySuccess(), c.success);
    }
}

TEST(PolicyLogCapture, ReducingIdenticalLines)
{
    const QString x8 = QStringLiteral("x\n").repeated(8);
    // Seven b lines keep five and report 2. Empty lines form a run too: six of them keep five and
    // report 1.
    const struct {
        const char *name;
        QString text;
        QString reduced;
    } cases[] = {
        {"eight lines keep five", x8.chopped(1), "x\nx\nx\nx\nx\n[previous line repeated 3 more times]"},
        {"the ending line feed stays", x8, "x\nx\nx\nx\nx\n[previous line repeated 3 more times]\n"},
        {"five lines stay whole", QStringLiteral("x\n").repeated(5), QStringLiteral("x\n").repeated(5)},
        {"six lines", QStringLiteral("x\n").repeated(6),
         "x\nx\nx\nx\nx\n[previous line repeated 1 more times]\n"},
        {"a run between other lines, and a second run",
         "a\n" + QStringLiteral("b\n").repeated(7) + "c\n" + QStringLiteral("\n").repeated(6) + "d",
         "a\nb\nb\nb\nb\nb\n[previous line repeated 2 more times]\nc\n\n\n\n\n\n"
         "[previous line repeated 1 more times]\nd"},
        {"lines that differ stay", "a\nb\na\nb\na\nb\na\nb", "a\nb\na\nb\na\nb\na\nb"},
        {"one line", "x", "x"},
        {"empty", "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(stringByReducingConsecutiveIdenticalLines(c.text, 5), c.reduced) << c.name;
    // A limit of 0 switches the reduction off instead of dropping the lines.
    EXPECT_EQ(stringByReducingConsecutiveIdenticalLines(x8, 0), x8);
}

TEST_F(ClientLog, CapturedLinesAreReduced)
{
    ZBLogging::startPolicyLogging();
    ::testing::internal::CaptureStdout();
    // The text goes in as one event of eight lines, and the reduction works inside it: five of the
    // seven equal lines stay and two are counted.
    ZBLogging::println(QStringLiteral("same\n").repeated(7) + "end");
    EXPECT_EQ(QString::fromStdString(::testing::internal::GetCapturedStdout()),
              QStringLiteral("same\n").repeated(7) + "end\n")
        << "the console shows every line";
    EXPECT_EQ(ZBLogging::policyLogEvents(),
              QStringList({"same\nsame\nsame\nsame\nsame\n[previous line repeated 2 more times]\nend"}));
}

TEST_F(ClientLog, EightThreadsCaptureEveryLine)
{
    constexpr int kThreads = 8;
    constexpr int kLines = 500;
    // Started without a limit, so none of the 4000 events can be lost to a budget.
    ZBLogging::startPolicyLogging();
    ::testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                ZBLogging::println(QStringLiteral("%1 %2").arg(t).arg(i));
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    ::testing::internal::GetCapturedStdout();
    const QStringList events = ZBLogging::policyLogEvents();
    ASSERT_EQ(events.size(), kThreads * kLines);
    // Events of different threads may interleave freely. This holds the number due next from each
    // thread, so a lost, doubled or reordered line shows as a mismatch.
    std::vector<int> next(kThreads, 0);
    for (const QString &event : events) {
        const QStringList parts = event.split(' ');
        ASSERT_EQ(parts.size(), 2) << event.toStdString();
        const int thread = parts.at(0).toInt();
        EXPECT_EQ(parts.at(1).toInt(), next[thread]++) << "each thread's lines in its order";
    }
}
