/*
 * Runs the loggers against real files below a temporary root and judges them by the bytes read
 * back from disk. The fixture sets the bundle identifier before a test body runs, so expected
 * lines can spell it out. The earlier tests cover folder creation, file mode, line format and the
 * routing of a message between console, debug and main logs. The later ones cover logs left
 * without a descriptor, and two processes that append to one path after opening it separately.
 */
#include "core/ZUNOLogger.h"
#include "platform/AppInfo.h"
#include "platform/PathMap.h"
#include "testing/TempRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zuno::core;
using zuno::platform::AppInfo;
using zuno::platform::mapPath;

namespace {

// Gives an empty array for a file that cannot be opened as well as for an empty one, so a test
// that cares about the difference has to check existence separately.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps the permission bits together with setuid, setgid and sticky. A failed stat gives 0, which
// cannot be mistaken for the mode of a readable log.
mode_t fileMode(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

mode_t currentUmask()
{
    // The mask can be read only by replacing it, so it is set to 0 and put back at once. With a
    // mask of 027, the expected mode below is 0644 & ~027 = 0640.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

class LoggerTest : public zuno::testing::TempRootTest {
protected:
    void SetUp() override
    {
        // The identifier lives in a process-wide instance and TwoProcessesAppendWholeLines changes
        // it, so it has to be set again for the next test.
        AppInfo::instance().setBundleIdentifier(QStringLiteral("com.zunosoftware.tests"));
    }
};

} // namespace

TEST_F(LoggerTest, CreatesTheFolderChainAndBothFilesAtOnce)
{
    for (const bool personal : {false, true}) {
        const QString mainPath = mapPath(personal ? personalZunoLogLocation : zunoLogLocation);
        const QString debugPath = mapPath(personal ? persinalZUNODebugLogLocation : ZUNODebugLogLocation);
        // Stops the test before anything is written if the mapped path lies outside the temporary
        // root.
        ASSERT_TRUE(mainPath.startsWith(root.path())) << mainPath.toStdString();
        // The folder must be absent here, or the checks below would not show that the constructor
        // made it. In the second round this also shows that the personal log has a folder of its
        // own.
        ASSERT_FALSE(QFileInfo::exists(QFileInfo(mainPath).absolutePath()));

        // Both files are checked before the first message, so creation cannot be put off until
        // something is logged.
        ZUNOLogger logger(personal);
        EXPECT_TRUE(QFileInfo::exists(mainPath)) << personal;
        EXPECT_TRUE(QFileInfo::exists(debugPath)) << personal;
        EXPECT_EQ(fileMode(mainPath), 0644 & ~currentUmask()) << personal;

        logger.log(QStringLiteral("hello"));
        EXPECT_TRUE(contents(mainPath).endsWith(" <com.zunosoftware.tests>: hello\n")) << personal;
        // Debug output is off unless enabled. The file was seen to exist above, so empty contents
        // here mean that nothing was written to it.
        EXPECT_EQ(contents(debugPath), QByteArray()) << personal;
    }
}

TEST_F(LoggerTest, LineFormatHoldsTheDateTheIdentifierAndTheMessageUnchanged)
{
    // The message holds a line break and a non-ASCII letter: the break is kept, so one entry may
    // span two lines, and the letter is stored as UTF-8. For the time, just the digit layout is
    // compared.
    const QString path = root.path() + QStringLiteral("/line.log");
    ZUNOLogFile file(path);
    file.log(QStringLiteral("first\nsecond ü"));
    const QString text = QString::fromUtf8(contents(path));
    static const QRegularExpression format(QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d <com\\.zunosoftware\\.tests>: first\nsecond ü\n$"));
    EXPECT_TRUE(format.match(text).hasMatch()) << text.toStdString();
}

TEST_F(LoggerTest, RoutesEachKindOfMessage)
{
    // The member pointer lets one loop drive three methods, and the three last flags say which
    // logs must receive the text.
    struct Case {
        const char *name;
        bool debugEnabled;
        void (ZUNOLogger::*call)(const QString &);
        bool console, debug, main;
    };
    const Case cases[] = {
        {"log, debug off", false, &ZUNOLogger::log, true, false, true},
        {"log, debug on", true, &ZUNOLogger::log, true, true, true},
        {"logDebug, debug off", false, &ZUNOLogger::logDebug, false, false, false},
        {"logDebug, debug on", true, &ZUNOLogger::logDebug, false, true, false},
        {"logConsoleOnly, debug off", false, &ZUNOLogger::logConsoleOnly, true, false, false},
        {"logConsoleOnly, debug on", true, &ZUNOLogger::logConsoleOnly, true, true, false},
    };
    for (const Case &c : cases) {
        // A folder per case, such as "log,_debug_off", keeps text from an earlier case from
        // satisfying a later one.
        const QString dir = root.path() + QLatin1Char('/') + QString::fromLatin1(c.name).replace(' ', '_');
        const QString consolePath = dir + QStringLiteral("/console.log");
        // The logger has to be made before the open call below: its constructor creates the
        // folder, while O_CREAT creates just the file.
        ZUNOLogger logger(dir + QStringLiteral("/main.log"), dir + QStringLiteral("/debug.log"));
        const int fd =
            ::open(QFile::encodeName(consolePath).constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ASSERT_GE(fd, 0);
        // Replaces the console log with one that writes to the open descriptor, so console output
        // can be read back like the other two.
        logger.setStdoutLogger(std::make_unique<ZUNOLogFile>(fd));
        logger.setDebugEnabled(c.debugEnabled);

        (logger.*c.call)(QStringLiteral("routed"));
        EXPECT_EQ(contents(consolePath).contains("routed"), c.console) << c.name;
        EXPECT_EQ(contents(dir + QStringLiteral("/debug.log")).contains("routed"), c.debug) << c.name;
        EXPECT_EQ(contents(dir + QStringLiteral("/main.log")).contains("routed"), c.main) << c.name;
    }
}

TEST_F(LoggerTest, ALogThatCannotBeOpenedStaysSilent)
{
    // A file where a folder should be stops even root.
    const QString blocker = root.writeFile(QStringLiteral("blocker"), "x");
    // The parent of "logs" is a regular file, so the folder cannot be created and neither log gets
    // a descriptor.
    ZUNOLogger logger(blocker + QStringLiteral("/logs/main.log"),
                      blocker + QStringLiteral("/logs/debug.log"));
    EXPECT_EQ(logger.mainLogger()->io(), -1);
    // With debug on, the next message is meant for both unopened logs, not just the main one.
    logger.setDebugEnabled(true);
    logger.log(QStringLiteral("nowhere"));
    EXPECT_EQ(contents(blocker), QByteArray("x"));

    // A log built from a descriptor has no path to report, and -1 stands for no descriptor. The
    // call to log has no expectation of its own: it passes by returning.
    ZUNOLogFile noHandle(-1);
    EXPECT_EQ(noHandle.io(), -1);
    EXPECT_TRUE(noHandle.logFile().isNull());
    noHandle.log(QStringLiteral("ignored"));

    // The braces matter: with round brackets this line would declare a function.
    ZUNOLogFile nullPath{QString()};
    EXPECT_EQ(nullPath.io(), -1);
}

TEST_F(LoggerTest, TwoProcessesAppendWholeLines)
{
    const QString path = root.path() + QStringLiteral("/shared/ZUNOApplications.log");
    const int lines = 400;
    // The padding makes a line longer than 300 bytes, so a line broken up by the other process
    // fails the pattern below.
    const QString padding(300, QLatin1Char('x'));
    // The log is opened inside the lambda, after the fork, so the processes share no file offset
    // and both may find the folder not there yet.
    auto writeLines = [&](const QString &identifier) {
        AppInfo::instance().setBundleIdentifier(identifier);
        ZUNOLogFile file(path);
        for (int i = 0; i < lines; ++i)
            file.log(QStringLiteral("%1 %2").arg(i).arg(padding));
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        writeLines(QStringLiteral("com.zunosoftware.child"));
        // Leaves without running exit handlers or the fixture's destructors, which are the
        // parent's to run.
        _exit(0);
    }
    writeLines(QStringLiteral("com.zunosoftware.parent"));
    int status = 0;
    // The file is complete only once the child has ended, so it is read after this wait.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    static const QRegularExpression line(QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d <com\\.zunosoftware\\.(child|parent)>: \\d+ x{300}$"));
    QHash<QString, int> perWriter;
    const QList<QByteArray> all = contents(path).split('\n');
    // Two writers of 400 lines give 800 line ends, and splitting there yields 801 pieces, the last
    // one empty. The loop below stops short of that piece.
    ASSERT_EQ(all.size(), 2 * lines + 1);
    EXPECT_TRUE(all.last().isEmpty());
    for (qsizetype i = 0; i + 1 < all.size(); ++i) {
        const auto match = line.match(QString::fromUtf8(all[i]));
        ASSERT_TRUE(match.hasMatch()) << "line " << i << ": " << all[i].left(80).toStdString();
        ++perWriter[match.captured(1)];
    }
    // The counts show that no line was lost and that both identifiers appear equally often.
    EXPECT_EQ(perWriter.value(QStringLiteral("child")), lines);
    EXPECT_EQ(perWriter.value(QStringLiteral("parent")), lines);
}
