#include "core/ZUNOLogFile.h"

#include "platform/AppInfo.h"
#include "platform/PathMap.h"
#include "platform/ProcessRights.h"

#include <ctime>

namespace zuno::core {

namespace {

// An application log is opened once and never rotated. An elevated process never writes
// through a link that its caller may have planted.
platform::AppendLog::Options applicationLogOptions()
{
    platform::AppendLog::Options options;
    options.followLinks = !platform::runningElevated();
    return options;
}

// The local time as "yyyy-MM-dd HH:mm:ss". A busy log writes many lines a second, so each
// thread keeps the text of the current second; the C library's clock and formatter are
// several times cheaper than a date object per line.
QByteArray formatDatestamp()
{
    thread_local time_t formattedSecond = -1;
    thread_local QByteArray formatted;
    const time_t now = time(nullptr);
    if (now == formattedSecond)
        return formatted;
    struct tm local {};
    char text[32];
    if (!localtime_r(&now, &local))
        return QByteArray();
    formatted = QByteArray(text, qsizetype(strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local)));
    formattedSecond = now;
    return formatted;
}

} // namespace

ZUNOLogFile::ZUNOLogFile(const QString &logFile) : m_logFile(logFile), m_log(applicationLogOptions())
{
    if (!logFile.isNull())
        m_log.open(platform::mapPath(logFile));
}

ZUNOLogFile::ZUNOLogFile(int fileDescriptor) : m_log(fileDescriptor) {}

ZUNOLogFile::~ZUNOLogFile() = default;

QString ZUNOLogFile::datestamp()
{
    return QString::fromLatin1(formatDatestamp());
}

const QByteArray &ZUNOLogFile::applicationIdentifier()
{
    std::call_once(m_identifierOnce, [this] {
        const QString identifier = platform::AppInfo::instance().bundleIdentifier();
        // What the platform prints for a missing object.
        m_applicationIdentifier = identifier.isEmpty() ? QByteArrayLiteral("(null)") : identifier.toUtf8();
    });
    return m_applicationIdentifier;
}

void ZUNOLogFile::log(const QString &message)
{
    if (m_log.descriptor() < 0)
        return;
    const QByteArray date = formatDatestamp();
    const QByteArray &identifier = applicationIdentifier();
    const QByteArray text = message.toUtf8();
    QByteArray line;
    line.reserve(date.size() + identifier.size() + text.size() + 5);
    line.append(date).append(" <").append(identifier).append(">: ").append(text).append('\n');
    m_log.append(QString(), line);
}

} // namespace zuno::core
