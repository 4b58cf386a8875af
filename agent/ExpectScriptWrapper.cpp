#include "agent/ExpectScriptWrapper.h"

#include "clientlib/ZUNOTask/ZUNOTask.h"
#include "platform/FileSystem.h"
#include "platform/LowLevelIO.h"
#include "platform/ToolMap.h"
#include "support/ZUNOManipulation.h"
#include "support/ZUNOTMP.h"
#include "support/ZUNOUUID.h"

#include <QFile>
#include <atomic>
#include <cerrno>

namespace zuno::agent {

namespace {

constexpr int kDefaultTimeout = 60;
std::atomic<int> g_timeout{kDefaultTimeout};
QString g_scriptFolder; // tests only, set before any run

const QString kDefaultPrompt = QStringLiteral("password");

QString scriptFolder()
{
    return g_scriptFolder.isEmpty() ? support::ZUNOTMP::zunoTmpDir() : g_scriptFolder;
}

// Creates the script exclusively (never through a link or over a file that is there) with
// mode 0700; a null error on success.
ZUNOError createScript(const QString &path, const QString &script)
{
    ZUNOError error;
    const platform::UniqueDescriptor fd = platform::createNewFile(path, 0700, &error);
    if (!fd.isOpen())
        return error;
    if (!platform::writeFully(fd.get(), script.toUtf8())) {
        error = platform::posixError(errno, path);
        QFile::remove(path);
    }
    return error;
}

ZUNOError removeScript(const QString &path)
{
    ZUNOError error;
    platform::removeItem(path, &error);
    return error;
}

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
    const QString path =
        QStringLiteral("%1/%2").arg(scriptFolder(), support::ZUNOUUID::stringFromRandomUUID());
    const ZUNOError creationError =
        createScript(path, createScriptFromArguments(arguments, prompts, answers));
    QString output;
    ZUNOError executionError;
    ZUNOError removalError = creationError;
    if (creationError.isNull()) {
        output = localTask().execute({platform::toolPath(ExpectToolPath), path}, QString(), &executionError,
                                     true, false);
        removalError = removeScript(path);
    }
    handleScriptRemovalError(removalError, executionError, error);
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
    return escaped;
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

void ExpectScriptWrapper::setScriptFolderForTesting(const QString &folder)
{
    g_scriptFolder = folder;
}

} // namespace zuno::agent
