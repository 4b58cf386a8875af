#include "agent/ZBLogLevelSettings.h"
#include "agent/tests/AgentTestKit.h"
#include "platform/Groups.h"
#include "platform/ToolMap.h"
#include "testing/FakeTool.h"
#include "testing/ManualClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <clocale>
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

QString generation(int n)
{
    return ZBLogging::logFilePath() + QStringLiteral(".%1.gz").arg(n);
}

// The decompressed content of a generation, passed through a shell filter ("cat", "wc -c").
QByteArray gunzip(const QString &path, const QString &filter = QStringLiteral("cat"))
{
    QProcess shell;
    shell.start("/bin/sh", {"-c", "gzip -dc \"$1\" | " + filter, "sh", path});
    shell.waitForFinished(60000);
    return shell.readAllStandardOutput();
}

QByteArray tail(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(file.size() - bytes))
        return QByteArray();
    return file.read(bytes);
}

// A log of exactly size bytes, holes but for the marker at its start.
void makeLog(qint64 size, const QByteArray &marker)
{
    QDir().mkpath(QFileInfo(ZBLogging::logFilePath()).path());
    QFile file(ZBLogging::logFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(marker);
    ASSERT_TRUE(file.resize(size));
}

class ClientLog : public testkit::AgentTest {
protected:
    QStringList logLines() const { return QString::fromUtf8(readFile(ZBLogging::logFilePath())).split('\n'); }
};

} // namespace

TEST_F(ClientLog, LineFormatWithAFixedClockAndLocale)
{
    const char *previous = std::setlocale(LC_TIME, nullptr);
    const std::string saved = previous ? previous : "C";
    std::setlocale(LC_TIME, "C");
    {
        zuno::testing::ManualClock clock(QDateTime(QDate(2025, 3, 4), QTime(9, 5, 1), Qt::LocalTime));
        ZBLogging::logEvent("first line\nwith a newline");
        clock.advance(1000);
        ZBLogging::logEvent("second");
    }
    std::setlocale(LC_TIME, saved.c_str());
    const QString pid = QString::number(::getpid());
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
    EXPECT_EQ(folderInfo.st_mode & 07777, 0755u);
    EXPECT_EQ(fileInfo.st_mode & 07777, 0644u);
    if (::geteuid() == 0) {
        const gid_t admin = platform::hostGroupId(platform::kAdminGroupId);
        EXPECT_EQ(folderInfo.st_uid, 0u);
        EXPECT_EQ(folderInfo.st_gid, admin);
        EXPECT_EQ(fileInfo.st_uid, 0u);
        EXPECT_EQ(fileInfo.st_gid, admin);
    }
}

TEST_F(ClientLog, LevelTable)
{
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
    ZBLogging::logExtreme("without preferences");
    root.writeFile("etc/zuno/com.zunosoftware.zuno.plist",
                   "<plist version=\"1.0\"><dict><key>global_log_level</key><string> Debug\n</string></dict>"
                   "</plist>");
    ZBLogging::logExtreme("still normal: the level was read once");
    EXPECT_EQ(ZBLogging::globalLogLevel(), ZBLogLevelSettings::ZBLogLevelNormal);
    EXPECT_FALSE(QFile::exists(ZBLogging::logFilePath()));

    ZBLogging::resetStaticVariables();
    ZBLogging::logExtreme("now in debug");
    EXPECT_EQ(ZBLogging::globalLogLevel(), ZBLogLevelSettings::ZBLogLevelDebug);
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.first().endsWith("]: [DEBUG] now in debug")) << lines.first().toStdString();
}

TEST_F(ClientLog, ConsoleGating)
{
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
        ZBLogging::logEvent(QStringLiteral("round %1 ").arg(round) + QString(60, 'x'));
        ASSERT_EQ(logLines().size(), 2) << "round " << round;
    }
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
    makeLog(99999999, "first log\n");
    ZBLogging::logEvent("fits");
    EXPECT_FALSE(QFile::exists(generation(1)));
    EXPECT_GT(QFileInfo(ZBLogging::logFilePath()).size(), 99999999);
    EXPECT_EQ(tail(ZBLogging::logFilePath(), 8), "]: fits\n");

    makeLog(100000000, "second log\n");
    ZBLogging::logEvent("rotated first");
    ASSERT_TRUE(QFile::exists(generation(1)));
    EXPECT_EQ(logLines().size(), 2);
    EXPECT_TRUE(logLines().first().endsWith("]: rotated first"));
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
    clock.advance(100);
    ZBLogging::logEvent("after the removal");
    ASSERT_EQ(logLines().size(), 2);
    EXPECT_TRUE(logLines().first().endsWith("]: after the removal"));
    // Another writer fills the log to the threshold: near it every line looks first.
    makeLog(95000, "filled by another writer\n");
    clock.advance(100);
    ZBLogging::logEvent("looked at");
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
    ZBLogging::logEvent(QStringLiteral("kept ") + QString(40, 'k'));
    ZBLogging::logEvent("after a failed rotation");
    ZBLogging::logEvent("and another");
    platform::overrideTool("/usr/bin/gzip", QString());
    EXPECT_EQ(gzip.runCount(), 2); // tried again at every line
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines.at(0).contains("kept kkk"));
    EXPECT_TRUE(lines.at(2).endsWith("]: and another"));
    // Nothing but the log and its lock is left behind.
    EXPECT_EQ(QDir(QFileInfo(ZBLogging::logFilePath()).path()).entryList(QDir::Files),
              QStringList({"zuno.log", "zuno.log.lock"}));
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
    const QRegularExpression message(QStringLiteral("^thread (\\d) line \\d+ ([a-h])\\2{99}$"));
    const QRegularExpression logLine(
        QStringLiteral("^\\w{3} \\w{3} \\d\\d \\d\\d:\\d\\d:\\d\\d Test Mac zuno\\[\\d+\\]: "));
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
            EXPECT_EQ(whole.captured(1).toInt(), whole.captured(2).at(0).unicode() - 'a');
        }
    }
}
