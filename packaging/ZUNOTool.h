#pragma once
// Runs one command-line tool as the current user, through sudo without a prompt, or as root
// through the process's authorization; keeps its output and error and passes output lines to
// a task delegate. Also picks "name: value" fields out of tool output.

#include "platform/ZUNOError.h"

#include <QString>
#include <QStringList>

namespace zuno::core {
class ZUNOTaskDelegate;
}

namespace zuno::packaging {

// Splits text that arrives in chunks at every line end (line feed, vertical tab, form feed,
// carriage return, U+0085, U+2028, U+2029). Every piece is a line, empty ones included; the
// unterminated tail waits for the next chunk, so a line split by a read arrives whole.
class ToolLineSplitter {
public:
    QStringList feed(const QString &text);
    // The stream ended: the tail, possibly empty, as the last piece.
    QString finish();

private:
    QString m_tail;
};

class ZUNOTool {
public:
    enum RunMode { PlainRun = 1, SudoRun = 2, AuthorizedRun = 3 };

    ZUNOTool() = default;
    virtual ~ZUNOTool() = default;
    ZUNOTool(const ZUNOTool &) = delete;
    ZUNOTool &operator=(const ZUNOTool &) = delete;

    // Runs tool in mode (a RunMode; any other runs nothing). The results are
    // lastCommandOutput() and lastError().
    void runTool(const QString &tool, int mode, const QStringList &args);
    // Mode 1; the output.
    QString runTool(const QString &tool, const QStringList &args);
    // With a password, mode 3. Without, mode 2, then mode 3 when sudo wants a password.
    QString runAdminTool(const QString &tool, const QStringList &args);

    // The first line that contains text anywhere, or a null string.
    static QString findLineIn(const QStringList &lines, const QString &text);
    // Part whichPart of line split at every separator, trimmed; null when there are fewer.
    static QString extractLineValue(const QString &line, const QString &separator, uint whichPart);
    // For the first line holding field: the trimmed text after its first ":" up to the
    // next ":"; null when no line holds field or that line has no ":".
    static QString findStringField(const QString &field, const QStringList &lines);
    // The integer value of findStringField; 0 when there is none.
    static qint64 findIntegerField(const QString &field, const QStringList &lines);

    // Null before a run and when nothing ran.
    QString lastCommandOutput() const { return m_lastCommandOutput; }
    // The mode of the last run that started the tool; 0 when none did.
    int lastRunMode() const { return m_lastRunMode; }
    // Null (isNull()) after a success.
    ZUNOError lastError() const { return m_lastError; }
    QString username() const { return m_username; }
    void setUsername(const QString &username) { m_username = username; }
    QString password() const { return m_password; }
    void setPassword(const QString &password) { m_password = password; }
    core::ZUNOTaskDelegate *taskDelegate() const { return m_taskDelegate; }
    void setTaskDelegate(core::ZUNOTaskDelegate *delegate) { m_taskDelegate = delegate; } // not owned

protected:
    void setLastError(const ZUNOError &error) { m_lastError = error; }

private:
    void runPlainTask(const QString &program, const QStringList &args, ZUNOError *error);
    void runAuthorized(const QString &program, const QStringList &args, ZUNOError *error);
    void readStream(int fd, const QString &program, const QStringList &args);

    QString m_lastCommandOutput;
    ZUNOError m_lastError;
    int m_lastRunMode = 0;
    QString m_username;
    QString m_password;
    core::ZUNOTaskDelegate *m_taskDelegate = nullptr;
};

} // namespace zuno::packaging
