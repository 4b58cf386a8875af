#include "agent/ZBLogging.h"

#include "agent/ZBPolicyLogStorage.h"
#include "platform/AppendLog.h"
#include "platform/Clock.h"
#include "platform/CurrentProcess.h"
#include "platform/Groups.h"
#include "platform/PathMap.h"
#include "support/FolderItems.h"
#include "support/PERMISSIONS.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <mutex>

namespace zuno::agent {

namespace {

const QString kLogFolder = QStringLiteral("/private/var/log");
const QString kLogName = QStringLiteral("zuno.log");
constexpr qint64 kRotationBytes = 100000000;
constexpr int kLevelNotRead = 2;

std::atomic<int> g_globalLogLevel{kLevelNotRead};

// Constant-initialised: a delegate installed while the libraries load finds it in place.
std::atomic<ZBLoggingDelegate *> g_delegate{nullptr};

ZBLoggingDelegate &currentDelegate()
{
    static ZBLoggingDelegate defaults;
    ZBLoggingDelegate *installed = g_delegate.load(std::memory_order_acquire);
    return installed ? *installed : defaults;
}

// The policy-log capture.
constexpr int kDuplicateLineReductionTrigger = 5;
std::atomic<bool> g_policyLoggingEnabled{false};
std::atomic<bool> g_policySuccess{true};

ZBPolicyLogStorage &policyLogStorage()
{
    static ZBPolicyLogStorage storage;
    return storage;
}

// The console lock (the system knows it by the text "enzl479").
std::mutex &consoleLock()
{
    static std::mutex mutex;
    return mutex;
}

// The client log, which the client tool appends to and rotates too. Its file and folder are
// made for owner 0 and the admin group.
platform::AppendLog &clientLog()
{
    static platform::AppendLog log([] {
        platform::AppendLog::Options options;
        options.newFileRights = platform::AppendLog::NewFileRights{
            .owner = 0, .group = platform::hostGroupId(platform::kAdminGroupId), .mode = 0644};
        options.makeFolder = [](const QString &folder) {
            support::FolderItems::createDirectories(
                folder,
                support::PERMISSIONS::permissionsDictionaryWithOwner(0, platform::kAdminGroupId, 0755));
        };
        // Rotating 100 MB takes a few seconds, which another process's line may wait for. Other
        // writers cannot append the margin's worth of lines within the look interval.
        options.rotation = platform::AppendLog::Rotation{.thresholdBytes = kRotationBytes,
                                                         .generations = 10,
                                                         .lockWaitMs = 10000,
                                                         .lookIntervalMs = 100,
                                                         .lookMarginBytes = 10000000};
        return options;
    }());
    return log;
}

// Where the log lies. The map puts it below the root prefix (ZUNO_ROOT, which tests change
// between runs), so each thread works the path out again only when that variable's text
// changes: one look at the environment per line, without the system calls that decide
// whether the variable counts. That decision is taken with the path; the only change of it
// that our processes make is to stop being elevated (ZBEnvironmentInfo::uidCheck), after
// which the path kept is the stricter one.
const QString &logPath()
{
    thread_local QByteArray root;
    thread_local QString path;
    const QByteArrayView current = platform::rootPrefixVariableText();
    if (path.isEmpty() || current != root) {
        root = current.toByteArray();
        path = platform::mapPath(kLogFolder) + QLatin1Char('/') + kLogName;
    }
    return path;
}

// "EEE MMM dd HH:mm:ss" in the process's locale and time zone. A busy log writes many lines
// a second, so each thread keeps the text of the current second.
QByteArray dateText()
{
    thread_local qint64 formattedSecond = std::numeric_limits<qint64>::min();
    thread_local QByteArray formatted;
    const qint64 second = platform::Clock::instance().secondsSinceEpoch();
    if (second == formattedSecond)
        return formatted;
    const time_t time = time_t(second);
    struct tm local {};
    char text[64];
    if (!localtime_r(&time, &local))
        return QByteArray();
    formatted = QByteArray(text, qsizetype(strftime(text, sizeof text, "%a %b %d %H:%M:%S", &local)));
    formattedSecond = second;
    return formatted;
}

// " <computer name> zuno[<pid>]: ". Both rarely change, so each thread keeps the text.
QByteArray lineSource()
{
    thread_local QString formattedName;
    thread_local qint32 formattedPid = 0;
    thread_local QByteArray formatted;
    const QString name = currentDelegate().computerName();
    const qint32 pid = qint32(platform::currentProcessId());
    if (name == formattedName && pid == formattedPid && !formatted.isEmpty())
        return formatted;
    formatted = ' ' + name.toUtf8() + " zuno[" + QByteArray::number(pid) + "]: ";
    formattedName = name;
    formattedPid = pid;
    return formatted;
}

// The line in a buffer of the thread's that keeps its capacity from line to line.
const QByteArray &formatLine(const QString &message)
{
    thread_local QByteArray line;
    line.resize(0);
    line.append(dateText()).append(lineSource()).append(message.toUtf8()).append('\n');
    return line;
}

// Whether the client log could not be opened for the last line: the first line that finds it
// so says which file and why, once until the log opens again.
std::atomic<bool> g_clientLogRefusing{false};

// Client-log lines that no log took: whole lines, one after another.
std::mutex &standardErrorLock()
{
    static std::mutex mutex;
    return mutex;
}

void writeToStandardError(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

void printLine(const QString &text)
{
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

// "Error Domain=<domain> Code=<code> "<description>"", as the platform describes an error.
QString describeError(const ZUNOError &error)
{
    return QStringLiteral("Error Domain=%1 Code=%2 \"%3\"")
        .arg(error.domain())
        .arg(error.code())
        .arg(error.localizedDescription());
}

} // namespace

int ZBLoggingDelegate::readGlobalLogLevel()
{
    return ZBLogging::ZBLogLevelNormal;
}

void ZBLogging::setDelegate(ZBLoggingDelegate *delegate)
{
    g_delegate.store(delegate, std::memory_order_release);
}

void ZBLogging::synchronizedPrintln(const QString &text)
{
    if (text.isNull())
        return;
    std::lock_guard lock(consoleLock());
    printLine(text);
}

void ZBLogging::println(const QString &text)
{
    if (text.isNull())
        return;
    synchronizedPrintln(text);
    addToPolicyEvents(text);
}

void ZBLogging::printlnVerbose(const QString &text)
{
    if (!text.isNull() && currentDelegate().verbose())
        synchronizedPrintln(QStringLiteral(" verbose: ") + text);
}

void ZBLogging::debugPrintln(const QString &text)
{
    if (!text.isNull() && currentDelegate().debug())
        synchronizedPrintln(text);
}

void ZBLogging::logEvent(const QString &message)
{
    if (message.isNull())
        return;
    ZUNOError error;
    if (clientLog().append(logPath(), formatLine(message), &error)) {
        if (g_clientLogRefusing.load(std::memory_order_relaxed))
            g_clientLogRefusing = false;
        return;
    }
    // An agent run as its user may not open the machine's log; the service manager keeps what
    // it writes on standard error, so nothing is lost. Both lines are made before the lock:
    // making one asks the delegate. The notice is made only while it has not been said.
    const QByteArray line = formatLine(message);
    const QByteArray notice =
        g_clientLogRefusing.load(std::memory_order_relaxed)
            ? QByteArray()
            : formatLine(
                  QStringLiteral("Unable to write to the client log %1; its lines go to standard error")
                      .arg(error.localizedDescription()));
    std::lock_guard lock(standardErrorLock());
    if (!notice.isEmpty() && !g_clientLogRefusing.exchange(true))
        writeToStandardError(notice);
    writeToStandardError(line);
}

void ZBLogging::logEventAndPrint(const QString &message)
{
    logEvent(message);
    println(message);
}

void ZBLogging::logEventAndPrintVerbose(const QString &message)
{
    logEvent(message);
    printlnVerbose(message);
}

void ZBLogging::logExtreme(const QString &message)
{
    if (!message.isNull() && globalLogLevel() == ZBLogLevelDebug)
        logEvent(QStringLiteral("[DEBUG] ") + message);
}

void ZBLogging::logError(const QString &message)
{
    logEventAndPrintVerbose(message);
}

void ZBLogging::logError(const ZUNOError &error, const QString &message)
{
    if (!error.isNull() && !message.isNull())
        logEventAndPrintVerbose(message + QStringLiteral(": ") + describeError(error));
}

int ZBLogging::globalLogLevel()
{
    const int level = g_globalLogLevel;
    if (level != kLevelNotRead)
        return level;
    // Asked without a lock (the delegate reads the preferences): of two first calls that
    // both ask, the first answer stays.
    int notRead = kLevelNotRead;
    g_globalLogLevel.compare_exchange_strong(notRead, currentDelegate().readGlobalLogLevel());
    return g_globalLogLevel;
}

void ZBLogging::startPolicyLogging()
{
    startPolicyLoggingWithLimit(0);
}

void ZBLogging::startPolicyLoggingWithLimit(quint64 maxBytes)
{
    clearPolicyLogEvents();
    policyLogStorage().setMaxPolicyLogBytes(maxBytes);
    g_policyLoggingEnabled = true;
    g_policySuccess = true;
}

void ZBLogging::restartPolicyLogging()
{
    g_policyLoggingEnabled = true;
}

void ZBLogging::stopPolicyLogging()
{
    g_policyLoggingEnabled = false;
}

void ZBLogging::clearPolicyLogEvents()
{
    policyLogStorage().clean();
    g_policySuccess = true;
}

QStringList ZBLogging::policyLogEvents()
{
    return policyLogStorage().logEvents();
}

bool ZBLogging::logTruncated()
{
    return policyLogStorage().truncatedEvents() != 0;
}

void ZBLogging::addToPolicyEvents(const QString &text)
{
    if (g_policyLoggingEnabled)
        policyLogStorage().addLogEvent(
            stringByReducingConsecutiveIdenticalLines(text, kDuplicateLineReductionTrigger));
}

void ZBLogging::addToPolicySuccess(bool success)
{
    if (g_policyLoggingEnabled && !success)
        g_policySuccess = false;
}

bool ZBLogging::getPolicySuccess()
{
    return g_policySuccess;
}

QString ZBLogging::logFilePath()
{
    return logPath();
}

void ZBLogging::setRotationThreshold(qint64 bytes)
{
    clientLog().setRotationThreshold(bytes);
}

void ZBLogging::resetStaticVariables()
{
    g_globalLogLevel = kLevelNotRead;
    g_clientLogRefusing = false;
    clientLog().setRotationThreshold(kRotationBytes);
    stopPolicyLogging();
    clearPolicyLogEvents();
}

QString stringByReducingConsecutiveIdenticalLines(const QString &text, int trigger)
{
    if (trigger < 1 || text.count(QLatin1Char('\n')) < trigger)
        return text;
    // A line feed that ends the text ends its last line; it does not start an empty one.
    const bool endsWithNewline = text.endsWith(QLatin1Char('\n'));
    const QStringView body = endsWithNewline ? QStringView(text).chopped(1) : QStringView(text);
    const QList<QStringView> lines = body.split(QLatin1Char('\n'));
    QStringList reduced;
    for (qsizetype start = 0; start < lines.size();) {
        qsizetype end = start + 1;
        while (end < lines.size() && lines.at(end) == lines.at(start))
            ++end;
        const qsizetype run = end - start;
        for (qsizetype i = 0; i < std::min<qsizetype>(run, trigger); ++i)
            reduced.append(lines.at(start).toString());
        if (run > trigger)
            reduced.append(QStringLiteral("[previous line repeated %1 more times]").arg(run - trigger));
        start = end;
    }
    QString result = reduced.join(QLatin1Char('\n'));
    if (endsWithNewline)
        result.append(QLatin1Char('\n'));
    return result;
}

} // namespace zuno::agent
