#include "ZUNOLogFile.h"

#include "AppInfo.h"
#include "Clock.h"
#include "PathMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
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
    m_io = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

ZUNOLogFile::ZUNOLogFile(int fileDescriptor) : m_io(fileDescriptor < 0 ? -1 : fileDescriptor)
{
}

ZUNOLogFile::~ZUNOLogFile()
{
    if (m_io >= 0)
        ::close(m_io);
}

QString ZUNOLogFile::datestamp()
{
    return platform::Clock::instance().now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString ZUNOLogFile::applicationIdentifier()
{
    std::call_once(m_identifierOnce, [this] {
        const QString identifier = platform::AppInfo::instance().bundleIdentifier();
        // What the platform prints for a missing object.
        m_applicationIdentifier = identifier.isEmpty() ? QStringLiteral("(null)") : identifier;
    });
    return m_applicationIdentifier;
}

void ZUNOLogFile::log(const QString &message)
{
    if (m_io < 0)
        return;
    const QByteArray line =
        (datestamp() + QStringLiteral(" <") + applicationIdentifier() + QStringLiteral(">: ") + message +
         QLatin1Char('\n'))
            .toUtf8();
    // One write keeps the line whole beside other writers; a failed write is dropped, since
    // the callers rely on logging returning normally.
    while (::write(m_io, line.constData(), size_t(line.size())) < 0 && errno == EINTR) {
    }
}

} // namespace zuno::core
