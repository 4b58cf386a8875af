#include "platform/ProcessRights.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/auxv.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace zuno::platform {

namespace {

// Variables that make the C library, a shell or Qt read files or load code of the caller's
// choosing; the C library drops most of them itself for a set-uid program.
bool isUnsafeVariable(QStringView name)
{
    static const QStringList names = {
        QStringLiteral("BASH_ENV"),         QStringLiteral("ENV"),
        QStringLiteral("GCONV_PATH"),       QStringLiteral("GETCONF_DIR"),
        QStringLiteral("GLIBC_TUNABLES"),   QStringLiteral("HOSTALIASES"),
        QStringLiteral("LOCALDOMAIN"),      QStringLiteral("LOCPATH"),
        QStringLiteral("MALLOC_TRACE"),     QStringLiteral("NIS_PATH"),
        QStringLiteral("NLSPATH"),          QStringLiteral("PATH"),
        QStringLiteral("RESOLV_HOST_CONF"), QStringLiteral("RES_OPTIONS"),
        QStringLiteral("TMPDIR"),           QStringLiteral("TZDIR"),
        QStringLiteral("QT_PLUGIN_PATH"),   QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH"),
    };
    return name.startsWith(QLatin1String("ZUNO_")) || name.startsWith(QLatin1String("LD_")) ||
           names.contains(name);
}

// Taken as the program is loaded, before its main could change them.
const uid_t g_startingUser = ::getuid();
const gid_t g_startingGroup = ::getgid();

bool secureMode()
{
    return ::getauxval(AT_SECURE) != 0;
}

QString passwordDatabaseHome(uid_t uid)
{
    passwd entry{};
    passwd *found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return QStringLiteral("/");
    return QFile::decodeName(found->pw_dir);
}

} // namespace

bool runningElevated()
{
    return secureMode() || (::geteuid() == 0 && ::getuid() != 0);
}

uint startingUserId()
{
    return uint(secureMode() ? g_startingUser : ::getuid());
}

uint startingGroupId()
{
    return uint(secureMode() ? g_startingGroup : ::getgid());
}

QString trustedEnvironmentValue(const char *name)
{
    if (runningElevated())
        return QString();
    const char *value = std::getenv(name);
    if (!value || !*value)
        return QString();
    return QString::fromLocal8Bit(value);
}

QString environmentValue(const char *name)
{
    const char *value = std::getenv(name);
    if (!value)
        return QString();
    return *value ? QString::fromLocal8Bit(value) : QStringLiteral("");
}

QStringList currentEnvironment()
{
    return QProcessEnvironment::systemEnvironment().toStringList();
}

QString homeFolder()
{
    if (runningElevated())
        return passwordDatabaseHome(startingUserId());
    return QDir::homePath();
}

// The file system ids are the thread's own (the C library does not pass them to the other
// threads), and taking a user's drops root's rights over files until they are set back.
UserFileAccess::UserFileAccess(const QString &path)
{
    if (!runningElevated() || ::geteuid() != 0)
        return;
    const QString home = QDir::cleanPath(homeFolder());
    const QString clean =
        QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    if (home == QLatin1String("/") || (clean != home && !clean.startsWith(home + QLatin1Char('/'))))
        return;
    m_previousGroup = ::setfsgid(startingGroupId());
    m_previousUser = ::setfsuid(startingUserId());
}

UserFileAccess::~UserFileAccess()
{
    if (m_previousUser >= 0)
        ::setfsuid(uid_t(m_previousUser));
    if (m_previousGroup >= 0)
        ::setfsgid(gid_t(m_previousGroup));
}

QByteArray readFileAsUser(const QString &path, qint64 maxBytes)
{
    int previousUser = -1;
    int previousGroup = -1;
    if (runningElevated() && ::geteuid() == 0) {
        previousGroup = ::setfsgid(startingGroupId());
        previousUser = ::setfsuid(startingUserId());
    }
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (previousUser >= 0) {
        ::setfsuid(uid_t(previousUser));
        ::setfsgid(gid_t(previousGroup));
    }
    if (fd < 0)
        return {};
    QByteArray contents;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        contents.resize(qsizetype(std::min<qint64>(st.st_size, maxBytes)));
        const ssize_t count = ::read(fd, contents.data(), size_t(contents.size()));
        contents.resize(count < 0 ? 0 : qsizetype(count));
        if (count < 0)
            contents = QByteArray();
    }
    ::close(fd);
    return contents;
}

QStringList cleanEnvironment()
{
    QStringList entries;
    for (char **each = environ; each && *each; ++each) {
        const QString entry = QString::fromLocal8Bit(*each);
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        if (equals <= 0 || isUnsafeVariable(QStringView(entry).left(equals)))
            continue;
        entries.append(entry);
    }
    entries.append(QStringLiteral("PATH=") + QLatin1String(kFixedSearchPath));
    return entries;
}

} // namespace zuno::platform
