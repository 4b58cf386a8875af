#include "core/ZUNOLogFile.h"

#include "platform/AppInfo.h"
#include "platform/PathMap.h"
#include "platform/ProcessRights.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace zuno::core {

ZUNOLogFile::ZUNOLogFile(const QString &logFile) : m_logFile(logFile)
{
    if (logFile.isNull())
        return;
    const QString path = platform::mapPath(logFile);
    if (!QFileInfo::exists(path))
        QDir().mkpath(QFileInfo(path).absolutePath());
    // An elevated process never writes through a link that its caller may have planted.
    const int noFollow = platform::runningElevated() ? O_NOFOLLOW : 0;
    m_io.reset(::open(QFile::encodeName(path).constData(),
                      O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | noFollow, 0644));
}

ZUNOLogFile::ZUNOLogFile(int fileDescriptor) : m_io(fileDescriptor) {}

ZUNOLogFile::~ZUNOLogFile() = default;

namespace {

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
    if (!m_io.isOpen())
        return;
    const QByteArray date = formatDatestamp();
    const QByteArray &identifier = applicationIdentifier();
    const QByteArray text = message.toUtf8();
    QByteArray line;
    line.reserve(date.size() + identifier.size() + text.size() + 5);
    line.append(date).append(" <").append(identifier).append(">: ").append(text).append('\n');
    // One write keeps the line whole beside other writers; a failed write is dropped, since
    // the callers rely on logging returning normally.
    while (::write(m_io.get(), line.constData(), size_t(line.size())) < 0 && errno == EINTR) {
    }
}

} // namespace zuno::core
