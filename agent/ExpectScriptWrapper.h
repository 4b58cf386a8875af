#pragma once
// Runs a program under expect with a generated script that waits for given prompts (matched
// without regard to case, as plain text) and types given answers. The script holds the
// answers, so it goes to expect on its standard input and is never written to a file.
//
// Script exit statuses: 98 a prompt did not come in time (nothing was typed for it), 99 the
// program did not end in time, else the program's own status.

#include "agent/BaseSystemCommandWrapper.h"
#include "platform/ZUNOError.h"

#include <QString>
#include <QStringList>

namespace zuno::agent {

inline const QString ExpectScriptErrorDomain = QStringLiteral("com.zunosoftware.expect.script.errors");
inline constexpr qint64 ExpectScriptRunFailedCode = -1000;
inline constexpr qint64 ExpectScriptRemovalFailedCode = -2000;
inline const QString ExpectToolPath = QStringLiteral("/usr/bin/expect");

class ExpectScriptWrapper : public BaseSystemCommandWrapper {
public:
    // arguments[0] is the program. An answer given without a prompt answers "password".
    QString executeAndAnswerPromptWith(const QStringList &arguments, const QString &answer,
                                       ZUNOError *error = nullptr);
    // A null prompt or answer stands for none.
    QString executeWithPrompt(const QStringList &arguments, const QString &prompt, const QString &answer,
                              ZUNOError *error = nullptr);
    // The output of the run. Errors: ExpectScriptRunFailedCode around the runner's error
    // (ExpectScriptRemovalFailedCode is left for a script file, which this never makes).
    QString executeWithPrompts(const QStringList &arguments, const QStringList &prompts,
                               const QStringList &answers, ZUNOError *error = nullptr);

    // The steps that build the script.
    static QString createScriptFromArguments(const QStringList &arguments, const QStringList &prompts,
                                             const QStringList &answers);
    static QString createSpawnCommandFromArguments(const QStringList &arguments);
    // Prompt i gets answer i, else the last answer, else none.
    static void appendToStringPromptsToMatchingAnswers(QString &script, const QStringList &prompts,
                                                       const QStringList &answers);
    // The answers beyond the prompts, typed without waiting.
    static void appendToStringAnyExtraAnswers(QString &script, const QStringList &answers,
                                              const QStringList &prompts);
    static QString createExpectationWithPrompt(const QString &prompt, const QString &answer);
    static QString createExpectFromPrompt(const QString &prompt);
    static QString createAnswer(const QString &answer);
    // Backslashes doubled, then a backslash before each $ ! % " ^ { } [ ], and each control
    // character as \u00NN.
    static QString escapeCommonCharacters(const QString &text);
    static void handleScriptRemovalError(const ZUNOError &removalError, const ZUNOError &executionError,
                                         ZUNOError *error);

    // Tests only: the seconds each step waits (60 otherwise; 0 restores it).
    static void setTimeoutForTesting(int seconds);
};

} // namespace zuno::agent
