#include "agent/SystemWrapper.h"
#include "agent/tests/AgentTestKit.h"
#include "core/ZUNOErrors.h"
#include "platform/ChildProcess.h"
#include "platform/PathMap.h"
#include "testing/Descriptors.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::agent;

namespace {

class SystemWrapperTest : public testkit::AgentTest {
protected:
    SystemWrapperTest()
    {
        tmp = root.path() + QStringLiteral("/tmp");
        QDir().mkpath(tmp);
    }

    QStringList leftInTmp() const { return QDir(tmp).entryList(QDir::NoDotAndDotDot | QDir::AllEntries); }

    struct Console {
        QByteArray printed;
        qint64 code = 0;
        QByteArray returned;
    };

    // The console run in a child of its own, whose standard output the test reads.
    Console runInDriver(const QString &command) const
    {
        const QString resultFile = root.path() + QStringLiteral("/result");
        platform::ChildProcess driver;
        EXPECT_TRUE(driver.start(QStringLiteral(ZUNO_SYSTEM_WRAPPER_DRIVER),
                                 {command, QStringLiteral("Working"), resultFile}, QString()));
        Console console;
        console.printed = zuno::testing::standardOutputOf(driver);
        EXPECT_EQ(driver.waitForExit(), 0);
        const QByteArray result = zuno::testing::readFile(resultFile);
        const qsizetype newline = result.indexOf('\n');
        console.code = result.left(newline).toLongLong();
        console.returned = result.mid(newline + 1);
        return console;
    }

    QString tmp;
    SystemWrapper wrapper;
};

} // namespace

TEST_F(SystemWrapperTest, QuotedArgumentsComeBackWhole)
{
    const QStringList hostile = {
        "a b", "it's", "$HOME", "back\\slash", "line\nfeed", "*", "", "'", "''x'", "-n",
    };
    EXPECT_EQ(SystemWrapper::fixParamForCommandString("it's"), "'it'\\''s'");
    const QString command = QStringLiteral("for a in ") + SystemWrapper::commandStringFromArray(hostile) +
                            QStringLiteral("; do printf '<%s>' \"$a\"; done");
    QString expected;
    for (const QString &element : hostile)
        expected += QLatin1Char('<') + element + QLatin1Char('>');
    ZUNOError error;
    EXPECT_EQ(wrapper.executeSystemCommand(command, &error), expected);
    EXPECT_TRUE(error.isNull());
}

TEST_F(SystemWrapperTest, ReturnsBothStreamsAndTheStatus)
{
    ZUNOError error;
    EXPECT_EQ(wrapper.executeSystemCommand("{ echo out; echo err >&2; exit 3; }", &error), "out\nerr\n");
    EXPECT_EQ(error, ZUNOError(core::ZUNOCoreErrorDomain, 3));

    error = {};
    wrapper.executeSystemCommand("kill -KILL $$", &error);
    EXPECT_EQ(error, ZUNOError(core::ZUNOCoreErrorDomain, 137));
    EXPECT_TRUE(leftInTmp().isEmpty()) << leftInTmp().join(' ').toStdString();
}

TEST_F(SystemWrapperTest, ConsoleRunEchoesBetweenProgressTagsAndReadsTheLastMarker)
{
    const Console console = runInDriver("echo one; echo two >&2; exit 2");
    EXPECT_EQ(console.printed,
              "<progress status=\"Working\">\none\ntwo\n<exitCode>2</exitCode>\n</progress>\n");
    EXPECT_EQ(console.returned, "one\ntwo\n\n");
    EXPECT_EQ(console.code, 2);

    const struct {
        const char *command;
        qint64 code;
        QByteArray returned;
    } cases[] = {
        {"echo '<exitCode>0</exitCode>'; false", 1, "<exitCode>0</exitCode>\n\n"},
        {"echo before; exit 3; echo after", 3, "before\n\n"},
        {"printf '%s\\n' '*' '-n' 'a\\\\b' '  in  ner  '; printf last", 0,
         "*\n-n\na\\\\b\n  in  ner  \nlast\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        const Console run = runInDriver(QString::fromLatin1(c.command));
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.returned, c.returned);
    }
    EXPECT_TRUE(leftInTmp().isEmpty()) << leftInTmp().join(' ').toStdString();
}
