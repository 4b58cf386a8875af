#pragma once
// The agent's logger. Console lines go to standard output whole, under one process-wide
// lock, so that lines of several threads never mix; verbose and debug lines only when the
// delegate says so (the command framework's: ZBCommand::verbose and ZBCommand::debug). Client-log lines
// are appended to "/private/var/log/zuno.log" (through the path map), which the client tool
// writes too, as "<date> <computer name> zuno[<pid>]: <message>\n" in one write each; once the
// log holds 100,000,000 bytes the next line rotates it into zuno.log.1.gz (newest) to
// zuno.log.10.gz first. (What other writers append is seen at once near that size, and within
// 100 ms below it.) When the log cannot be opened (an agent run as a user who may not write
// it), its lines go to standard error whole, after one line naming the file and the reason.
//
// Every operation takes a finished text (callers format with QString::arg); a null text
// writes nothing. Logging never fails for its caller: what cannot be written is passed over.
// Every operation is safe from any thread.
//
// A policy-log capture keeps what println prints (and so logEventAndPrint) in the process's
// ZBPolicyLogStorage while it is on. It is off from the start of the process and only the
// capture operations below turn it on; nothing in zunoAgent does, and the policy runs' echo
// goes through synchronizedPrintln, which a capture never takes.

#include "platform/ZUNOError.h"

#include <QString>
#include <QStringList>

namespace zuno::agent {

// What the log asks of the program above it; every answer is optional. The command framework
// installs its own as the agent library loads (ZBCommand.cpp): the command line's verbose and
// debug settings, the computer name (ZBEnvironmentInfo) and the client preferences' level
// (ZBLogLevelSettings), so that the log itself reaches up to no command, task or settings class.
// Called from any thread, never under a lock of the log's.
class ZBLoggingDelegate {
public:
    virtual ~ZBLoggingDelegate() = default;
    // Whether printlnVerbose and debugPrintln print.
    virtual bool verbose() { return false; }
    virtual bool debug() { return false; }
    // The name that heads each client-log line.
    virtual QString computerName() { return QStringLiteral(""); }
    // The client log's level (ZBLogging::ZBLogLevel) as the client preferences set it now.
    virtual int readGlobalLogLevel();
};

class ZBLogging {
public:
    ZBLogging() = delete;

    // The client log's levels: debug adds logExtreme's lines.
    enum ZBLogLevel { ZBLogLevelDebug = 0, ZBLogLevelNormal = 1 };

    // The delegate of every later call (not owned: it stays installed until it is replaced);
    // nullptr for the defaults of ZBLoggingDelegate.
    static void setDelegate(ZBLoggingDelegate *delegate);

    // The text and a newline on standard output, under the console lock.
    static void synchronizedPrintln(const QString &text);
    // As synchronizedPrintln, then handed to the capture (after the console lock is let go).
    static void println(const QString &text);
    // " verbose: <text>", only in verbose mode.
    static void printlnVerbose(const QString &text);
    // Only in debug mode.
    static void debugPrintln(const QString &text);

    // One client-log line.
    static void logEvent(const QString &message);
    // A client-log line and println.
    static void logEventAndPrint(const QString &message);
    // A client-log line and printlnVerbose.
    static void logEventAndPrintVerbose(const QString &message);
    // "[DEBUG] <message>" as a client-log line, only when the global log level is debug.
    static void logExtreme(const QString &message);
    static void logError(const QString &message);
    // "<message>: <error>" as logEventAndPrintVerbose; nothing for a null error.
    static void logError(const ZUNOError &error, const QString &message);

    // ZBLogLevelDebug or ZBLogLevelNormal, asked of the delegate on the first call and fixed
    // for the life of the process.
    static int globalLogLevel();

    // The capture. Starting (with a budget of UTF-8 bytes, 0 for none) empties the store and
    // sets the success flag; restart and stop switch the feeding without touching the store.
    static void startPolicyLogging();
    static void startPolicyLoggingWithLimit(quint64 maxBytes);
    static void restartPolicyLogging();
    static void stopPolicyLogging();
    // Empties the store; the success flag is true again.
    static void clearPolicyLogEvents();
    static QStringList policyLogEvents();
    // Whether an event was cut or dropped.
    static bool logTruncated();
    // While the capture is on: the text, its runs of identical lines shortened, into the store.
    static void addToPolicyEvents(const QString &text);
    // While the capture is on: once false, the success flag stays false until a start or clear.
    static void addToPolicySuccess(bool success);
    static bool getPolicySuccess();

    // The log file, through the path map.
    static QString logFilePath();

    // For tests: the size from which a line rotates the log first (100,000,000 bytes unless set).
    static void setRotationThreshold(qint64 bytes);
    // For tests: forgets the global log level and a log that could not be opened, restores the
    // rotation threshold and ends and empties the capture.
    static void resetStaticVariables();
};

// The text with every run of more than `trigger` identical consecutive lines cut to its first
// `trigger` lines and one line "[previous line repeated <n> more times]"; nothing else changes.
// A trigger below 1 changes nothing.
QString stringByReducingConsecutiveIdenticalLines(const QString &text, int trigger);

} // namespace zuno::agent
