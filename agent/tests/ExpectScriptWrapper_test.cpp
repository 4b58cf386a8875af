/*
 * Tests how a command is run under expect, from the Tcl text built for prompts and answers to real
 * runs of a small prompting program. The script-text test calls the static builders alone and
 * starts nothing. The fixture's tests go through one wrapper and compare two things: the output it
 * returns and the record file in which the program leaves the answers it read. A failed run comes
 * back as an outer error, with the exit status or start failure in the error beneath it.
 */
#include "agent/ExpectScriptWrapper.h"
#include "agent/tests/AgentTestKit.h"
#include "clientlib/ZUNOTask/ZUNOTask.h"
#include "platform/ToolMap.h"
#include "support/ZUNOTMP.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::agent;

namespace {

const QString kPromptProgram = QStringLiteral(ZUNO_AGENT_FIXTURES "/prompt.sh");

class ExpectTest : public testkit::AgentTest {
protected:
    ExpectTest() { record = root.path() + QStringLiteral("/record"); }
    ~ExpectTest() override
    {
        // Both settings belong to the process and not to the wrapper object, so they would reach
        // the next test. The destructor undoes them even when an assertion ended the test early.
        ExpectScriptWrapper::setTimeoutForTesting(0);
        platform::overrideTool(ExpectToolPath, QString());
    }

    QStringList program(const char *mode) const
    {
        return {kPromptProgram, QString::fromLatin1(mode), record};
    }
    QByteArray recorded() const { return zuno::testing::readFile(record); }

    // An error without an underlying one gives a default-constructed ZUNOError, so callers compare
    // its fields without looking for the key first.
    static ZUNOError underlying(const ZUNOError &error)
    {
        return error.userInfo().value(NSUnderlyingErrorKey).value<ZUNOError>();
    }

    QString record;
    ExpectScriptWrapper wrapper;
};

} // namespace

TEST(ExpectScript, BuildsTheScriptText)
{
    const QString head = "#!/usr/bin/expect\nset timeout 60\nspawn -noecho \"/bin/p\" \"a b\"\n";
    const QString tail =
        "\nexpect {\n  timeout { exit 99 }\n  eof\n}\ncatch wait result\nexit [lindex $result 3]";
    // A prompt that does not come ends the script with 98, while the wait for the program's end
    // uses 99: the status tells which wait ran out.
    const auto prompt = [](const char *pattern) {
        return QStringLiteral("expect {\n  timeout { exit 98 }\n  -nocase\n  \"%1\"\n}\n").arg(pattern);
    };
    const auto answer = [](const char *text) {
        return QStringLiteral("send -- \"%1\"\nsend -- \\r\n").arg(text);
    };
    // Without a prompt, "password" is awaited; a lone answer serves every prompt, and answers left
    // over wait for the last prompt again. Prompts are trimmed, lowercased and escaped twice, for
    // the glob pattern and for Tcl's quotes: "?" becomes \\?, which Tcl reads as \? and the
    // pattern as a plain question mark. Answers are escaped for Tcl alone.
    const struct {
        const char *name;
        QStringList prompts, answers;
        QString expectations;
    } cases[] = {
        {"nothing", {}, {}, ""},
        {"answer alone", {}, {"pw"}, prompt("password") + answer("pw")},
        {"prompt alone", {" Name: "}, {}, prompt("name:") + "send -- \\r\n"},
        {"shared answer", {"A", "B"}, {"x"}, prompt("a") + answer("x") + prompt("b") + answer("x")},
        {"extra answers", {"A"}, {"1", "2", "3"}, prompt("a") + answer("1") + answer("2") + answer("3")},
        {"specials",
         {"Pa$s?[*]\\"},
         {"\"$[]\\{}!%^"},
         prompt("pa\\$s\\\\?\\\\\\[\\\\*\\\\\\]\\\\\\\\") + answer("\\\"\\$\\[\\]\\\\\\{\\}\\!\\%\\^")},
        {"control characters", {}, {"a\x1a\tb\x7f"}, prompt("password") + answer("a\\u001a\\u0009b\\u007f")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExpectScriptWrapper::createScriptFromArguments({"/bin/p", "a b"}, c.prompts, c.answers),
                  head + c.expectations + tail);
    }
    EXPECT_EQ(ExpectScriptWrapper::createSpawnCommandFromArguments({}), "");
}

TEST_F(ExpectTest, AnswersPromptsAsTheyCome)
{
    // Unescaped, Tcl would replace $x by a variable and run [y] as a command.
    const QString hostile = QStringLiteral("q\"$x[y]\\z{w}");
    const struct {
        const char *mode;
        QStringList prompts, answers;
        QByteArray recorded;
    } cases[] = {
        {"one", {}, {"secret"}, "secret\n"},
        {"two", {"password:", "retype"}, {"same"}, "same\nsame\n"},
        {"three", {"password"}, {"a", "b", "c"}, "a\nb\nc\n"},
        {"one", {}, {hostile}, hostile.toUtf8() + '\n'},
        {"glob", {"Pass?[x]:"}, {"g"}, "g\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        // The cases share one record, so a program that wrote nothing would otherwise be judged by
        // the answer of the case before.
        QFile::remove(record);
        ZUNOError error;
        const QString output = wrapper.executeWithPrompts(program(c.mode), c.prompts, c.answers, &error);
        EXPECT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
        EXPECT_EQ(recorded(), c.recorded);
        EXPECT_TRUE(output.contains("done")) << output.toStdString();
    }
}

TEST_F(ExpectTest, NoPromptsWaitsForTheProgramAndPassesItsStatusOn)
{
    ZUNOError error;
    // The output is returned although the program fails with status 4.
    EXPECT_TRUE(wrapper.executeWithPrompt(program("none"), QString(), QString(), &error).contains("hello"));
    EXPECT_EQ(error.domain(), ExpectScriptErrorDomain);
    EXPECT_EQ(error.code(), ExpectScriptRunFailedCode);
    EXPECT_EQ(underlying(error).domain(), ZUNOTaskErrorDomain);
    EXPECT_EQ(underlying(error).code(), 4);
    EXPECT_EQ(error.localizedDescription(), underlying(error).localizedDescription());
}

TEST_F(ExpectTest, TimeOutsEndTheRunWithoutTyping)
{
    ExpectScriptWrapper::setTimeoutForTesting(1);
    const struct {
        const char *mode;
        QString answer;
        // "forever" has no prompt to wait for and runs out at the end (99); "silent" has an answer
        // but never shows its prompt (98).
        qint64 status;
    } cases[] = {{"forever", QString(), 99}, {"silent", "secret", 98}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        ZUNOError error;
        const QString output = wrapper.executeAndAnswerPromptWith(program(c.mode), c.answer, &error);
        EXPECT_FALSE(output.contains("secret"));
        EXPECT_EQ(error.code(), ExpectScriptRunFailedCode);
        EXPECT_EQ(underlying(error).code(), c.status);
    }
    EXPECT_FALSE(QFile::exists(record)) << "the program read an answer";
}

TEST_F(ExpectTest, ScriptFailuresAreReported)
{
    // With no expect to start, the outer code stays the same and the error beneath tells a failed
    // start from a failed run.
    platform::overrideTool(ExpectToolPath, root.path() + QStringLiteral("/missing/expect"));
    ZUNOError error;
    wrapper.executeAndAnswerPromptWith(program("one"), "secret", &error);
    EXPECT_EQ(error.code(), ExpectScriptRunFailedCode);
    EXPECT_EQ(underlying(error).code(), ZUNOTaskStartFailedCode);
}

// A value with control characters (U+001A ends a Tcl script) reaches the program whole, and
// while the program runs no file holds the script.
TEST_F(ExpectTest, ControlCharactersPassAndTheScriptIsNeverAFile)
{
    const QString temporary = support::ZUNOTMP::zunoTmpDir();
    const QString value = QStringLiteral("x\x1ay\tz\x01");
    ZUNOError error;
    // The shell writes the value and a "|", then lists the temporary folder into the same record.
    // A script file there would show as a name after the bar.
    const QString output =
        wrapper.executeWithPrompt({"/bin/sh", "-c", "printf '%s|' \"$1\" > \"$2\"; ls -A \"$3\" >> \"$2\"",
                                   "sh", value, record, temporary},
                                  QString(), QString(), &error);
    EXPECT_TRUE(error.isNull()) << error.localizedDescription().toStdString() << output.toStdString();
    EXPECT_EQ(recorded(), value.toUtf8() + '|') << "files beside the program: " << temporary.toStdString();
}
