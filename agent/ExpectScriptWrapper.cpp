#include "agent/ExpectScriptWrapper.h"

#include "clientlib/ZUNOTask/ZUNOTask.h"
#include "platform/ToolMap.h"
#include "support/ZUNOManipulation.h"

#include <atomic>

namespace zuno::agent {

namespace {

constexpr int kDefaultTimeout = 60;
std::atomic<int> g_timeout{kDefaultTimeout};

const QString kDefaultPrompt = QStringLiteral("password");

ZUNOError wrapped(qint64 code, const ZUNOError &underlying)
{
    return ZUNOError(ExpectScriptErrorDomain, code,
                     {{NSLocalizedDescriptionKey, underlying.localizedDescription()},
                      {NSUnderlyingErrorKey, QVariant::fromValue(underlying)}});
}

// Each of "\", "*", "?", "[" and "]" behind a backslash, so that expect's glob takes them
// as plain characters.
QString globLiteral(const QString &text)
{
    QString literal;
    for (const QChar c : text) {
        if (QStringView(u"\\*?[]").contains(c))
            literal += QLatin1Char('\\');
        literal += c;
    }
    return literal;
}

} // namespace

QString ExpectScriptWrapper::executeAndAnswerPromptWith(const QStringList &arguments, const QString &answer,
                                                        ZUNOError *error)
{
    return executeWithPrompt(arguments, QString(), answer, error);
}

QString ExpectScriptWrapper::executeWithPrompt(const QStringList &arguments, const QString &prompt,
                                               const QString &answer, ZUNOError *error)
{
    const QStringList prompts = prompt.isNull() ? QStringList() : QStringList{prompt};
    const QStringList answers = answer.isNull() ? QStringList() : QStringList{answer};
    return executeWithPrompts(arguments, prompts, answers, error);
}

QString ExpectScriptWrapper::executeWithPrompts(const QStringList &arguments, const QStringList &prompts,
                                                const QStringList &answers, ZUNOError *error)
{
    // The script holds the answers, so it never lies in a file: expect reads it whole from
    // its standard input ("-f -") before it runs it, and nothing of it is left behind when
    // either process dies.
    ZUNOError executionError;
    const QString output = localTask().execute(
        {platform::toolPath(ExpectToolPath), QStringLiteral("-f"), QStringLiteral("-")},
        createScriptFromArguments(arguments, prompts, answers), &executionError, true, false);
    handleScriptRemovalError(ZUNOError(), executionError, error);
    return output;
}

QString ExpectScriptWrapper::createScriptFromArguments(const QStringList &arguments,
                                                       const QStringList &prompts, const QStringList &answers)
{
    QString expectations;
    if (!prompts.isEmpty() || !answers.isEmpty()) {
        const QStringList usedPrompts = prompts.isEmpty() ? QStringList{kDefaultPrompt} : prompts;
        appendToStringPromptsToMatchingAnswers(expectations, usedPrompts, answers);
        appendToStringAnyExtraAnswers(expectations, answers, usedPrompts);
    }
    return QStringLiteral(
               "#!%1\nset timeout %2\nspawn -noecho %3\n%4\nexpect {\n  timeout { exit 99 }\n  eof\n}\n"
               "catch wait result\nexit [lindex $result 3]")
        .arg(ExpectToolPath, QString::number(g_timeout.load()), createSpawnCommandFromArguments(arguments),
             expectations);
}

QString ExpectScriptWrapper::createSpawnCommandFromArguments(const QStringList &arguments)
{
    QString command;
    for (qsizetype i = 0; i < arguments.size(); ++i)
        command +=
            QString::fromLatin1(i == 0 ? "\"%1\"" : " \"%1\"").arg(escapeCommonCharacters(arguments.at(i)));
    return command;
}

void ExpectScriptWrapper::appendToStringPromptsToMatchingAnswers(QString &script, const QStringList &prompts,
                                                                 const QStringList &answers)
{
    for (qsizetype i = 0; i < prompts.size(); ++i) {
        const QString answer = i < answers.size() ? answers.at(i) : answers.value(answers.size() - 1);
        script += createExpectationWithPrompt(prompts.at(i), answer) + QLatin1Char('\n');
    }
}

void ExpectScriptWrapper::appendToStringAnyExtraAnswers(QString &script, const QStringList &answers,
                                                        const QStringList &prompts)
{
    for (qsizetype i = prompts.size(); i < answers.size(); ++i)
        script += createAnswer(answers.at(i)) + QLatin1Char('\n');
}

QString ExpectScriptWrapper::createExpectationWithPrompt(const QString &prompt, const QString &answer)
{
    return createExpectFromPrompt(prompt) + QLatin1Char('\n') + createAnswer(answer);
}

QString ExpectScriptWrapper::createExpectFromPrompt(const QString &prompt)
{
    // The time-out branch comes first so that the prompt stays the block's last pattern.
    const QString pattern =
        escapeCommonCharacters(globLiteral(support::ZUNOManipulation::trim(prompt.toLower())));
    return QStringLiteral("expect {\n  timeout { exit 98 }\n  -nocase\n  \"%1\"\n}").arg(pattern);
}

QString ExpectScriptWrapper::createAnswer(const QString &answer)
{
    if (answer.isNull())
        return QStringLiteral("send -- \\r");
    return QStringLiteral("send -- \"%1\"\nsend -- \\r").arg(escapeCommonCharacters(answer));
}

QString ExpectScriptWrapper::escapeCommonCharacters(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    for (const char *special : {"$", "!", "%", "\"", "^", "{", "}", "[", "]"})
        escaped.replace(QLatin1String(special), QLatin1String("\\") + QLatin1String(special));
    // Control characters as escapes: Tcl ends a script at U+001A, and the others are safer
    // out of the script's lines too. \u takes exactly the four digits written here.
    QString written;
    for (const QChar c : std::as_const(escaped)) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            written += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            written += c;
    }
    return written;
}

void ExpectScriptWrapper::handleScriptRemovalError(const ZUNOError &removalError,
                                                   const ZUNOError &executionError, ZUNOError *error)
{
    if (!removalError.isNull())
        setError(error, wrapped(ExpectScriptRemovalFailedCode, removalError));
    else if (!executionError.isNull())
        setError(error, wrapped(ExpectScriptRunFailedCode, executionError));
}

void ExpectScriptWrapper::setTimeoutForTesting(int seconds)
{
    g_timeout = seconds > 0 ? seconds : kDefaultTimeout;
}

} // namespace zuno::agent
