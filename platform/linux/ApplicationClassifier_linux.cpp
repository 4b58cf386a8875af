#include "platform/linux/ApplicationClassifier.h"

#include "platform/Workspace.h"
#include "platform/linux/ProcFs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuno::platform::applications {

namespace {

// The words of an Exec line: blanks separate them, double quotes group (with \" \\ \` \$
// escaped inside), and field codes (%f, %U, ...) are dropped.
QStringList execWords(const QString &exec)
{
    QStringList words;
    QString word;
    bool quoted = false;
    bool inWord = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size())
                word += exec.at(++i);
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                word += c;
        } else if (c == QLatin1Char('"')) {
            quoted = inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    words.removeIf([](const QString &w) { return w.size() == 2 && w.startsWith(QLatin1Char('%')); });
    return words;
}

QString onPath(const QString &program, const QStringList &pathFolders)
{
    if (program.contains(QLatin1Char('/')))
        return program;
    for (const QString &folder : pathFolders) {
        const QFileInfo candidate(folder + QLatin1Char('/') + program);
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.filePath();
    }
    return {};
}

// The keys of the [Desktop Entry] group that decide; localized names are not read.
QHash<QString, QString> desktopEntryKeys(const QString &path)
{
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || file.size() > 1024 * 1024)
        return keys;
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inGroup || line.startsWith(QLatin1Char('#')) || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        if (!keys.contains(key))
            keys.insert(key, line.mid(equals + 1).trimmed());
    }
    return keys;
}

// Read at every turn of the poller: a plain stat, to the nanosecond; -1 when it cannot be read.
qint64 folderModificationTime(const QString &folder)
{
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return -1;
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

} // namespace

bool isApplicationCgroup(const QByteArray &cgroup)
{
    // Read for most programs the user starts: the text is taken apart only when it may tell.
    if (!cgroup.contains("app.slice"))
        return false;
    for (const QByteArray &line : cgroup.split('\n')) {
        const QList<QByteArray> parts = line.mid(line.lastIndexOf(':') + 1).split('/');
        const qsizetype slice = parts.indexOf("app.slice");
        if (slice < 0)
            continue;
        for (qsizetype i = slice + 1; i < parts.size(); ++i) {
            const QByteArray &part = parts.at(i);
            if (part.startsWith("app-") && (part.endsWith(".scope") || part.endsWith(".service")))
                return true;
        }
    }
    return false;
}

QString execProgram(const QString &exec, const QStringList &pathFolders)
{
    QStringList words = execWords(exec);
    if (!words.isEmpty() && QFileInfo(words.constFirst()).fileName() == QLatin1String("env")) {
        words.removeFirst();
        while (!words.isEmpty() && (words.constFirst().contains(QLatin1Char('=')) ||
                                    words.constFirst().startsWith(QLatin1Char('-'))))
            words.removeFirst();
    }
    return words.isEmpty() ? QString() : onPath(words.constFirst(), pathFolders);
}

QStringList environmentPathFolders()
{
    return qEnvironmentVariable("PATH", QStringLiteral("/usr/local/bin:/usr/bin:/bin"))
        .split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QStringList desktopEntryFolders()
{
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    QStringList folders{home + QStringLiteral("/applications")};
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << dir + QStringLiteral("/applications");
    return folders;
}

DesktopEntryIndex::DesktopEntryIndex(const QStringList &folders, const QStringList &pathFolders)
    : m_folders(folders), m_pathFolders(pathFolders)
{
    scan();
}

void DesktopEntryIndex::rescanIfChanged()
{
    for (const QString &folder : m_folders) {
        if (folderModificationTime(folder) != m_times.value(folder)) {
            scan();
            return;
        }
    }
}

void DesktopEntryIndex::scan()
{
    m_times.clear();
    m_names.clear();
    for (const QString &folder : m_folders) {
        m_times.insert(folder, folderModificationTime(folder));
        QDir dir(folder);
        // The suffix is compared here: a name filter would be made a regular expression.
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
            if (!name.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive))
                continue;
            const QHash<QString, QString> keys = desktopEntryKeys(dir.filePath(name));
            if (keys.value(QStringLiteral("Type")) != QLatin1String("Application") ||
                keys.value(QStringLiteral("Hidden")) == QLatin1String("true"))
                continue;
            const QString program =
                QFileInfo(execProgram(keys.value(QStringLiteral("Exec")), m_pathFolders)).canonicalFilePath();
            if (!program.isEmpty() && !m_names.contains(program))
                m_names.insert(program, keys.value(QStringLiteral("Name"), QStringLiteral("")));
        }
    }
}

std::optional<QString> DesktopEntryIndex::nameOf(const QString &executable) const
{
    const auto found = m_names.constFind(executable);
    if (found == m_names.constEnd())
        return std::nullopt;
    return *found;
}

ApplicationClassifier::ApplicationClassifier(uint uid, DesktopEntryIndex entries)
    : m_uid(uid), m_entries(std::move(entries))
{
}

QVariantMap ApplicationClassifier::dictionaryFor(const ProcessEntry &process) const
{
    QString name = m_entries.nameOf(process.path).value_or(QString());
    if (name.isEmpty())
        name = QFileInfo(process.path).fileName();
    return {{Workspace::ApplicationPathKey, process.path},
            {Workspace::ApplicationNameKey, name},
            {Workspace::ProcessIdentifierKey, process.pid},
            {Workspace::SerialNumberHighKey, 0},
            {Workspace::SerialNumberLowKey, 0}};
}

std::optional<QVariantMap> ApplicationClassifier::classify(const ProcessEntry &process,
                                                           const QString &parentPath,
                                                           const QByteArray &cgroup) const
{
    if (process.realUid != m_uid || process.path.isEmpty() || process.path == parentPath)
        return std::nullopt;
    if (!isApplicationCgroup(cgroup) && !m_entries.nameOf(process.path))
        return std::nullopt;
    return dictionaryFor(process);
}

std::optional<QVariantMap> ApplicationClassifier::classifyPid(qint64 pid) const
{
    ProcessEntry process;
    QString parentPath;
    if (!readProcessWithParent(pid, process, parentPath))
        return std::nullopt;
    return classify(process, parentPath, processCgroup(pid));
}

bool readProcessWithParent(qint64 pid, ProcessEntry &process, QString &parentPath)
{
    const int procFd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0)
        return false;
    ProcessEntry parent;
    const bool read = readProcessEntry(procFd, QByteArray::number(pid), process);
    if (read && process.parentPid > 0)
        readProcessEntry(procFd, QByteArray::number(process.parentPid), parent);
    ::close(procFd);
    parentPath = parent.path;
    return read;
}

QString processExecutable(qint64 pid)
{
    char path[40];
    std::snprintf(path, sizeof(path), "/proc/%lld/exe", static_cast<long long>(pid));
    char link[PATH_MAX];
    const ssize_t length = ::readlink(path, link, sizeof(link));
    // A process that has ended and is not yet reaped keeps its folder, not its executable.
    return length > 0 && size_t(length) < sizeof(link) ? QString::fromUtf8(link, length) : QString();
}

QByteArray processCgroup(qint64 pid)
{
    // Read for every program the user starts: plain reads, no more than the text takes.
    constexpr qsizetype kMostBytes = 64 * 1024;
    char path[40];
    std::snprintf(path, sizeof(path), "/proc/%lld/cgroup", static_cast<long long>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray text;
    char chunk[4096];
    while (text.size() < kMostBytes) {
        const ssize_t count =
            ::read(fd, chunk, size_t(std::min<qsizetype>(kMostBytes - text.size(), sizeof(chunk))));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        text.append(chunk, count);
    }
    ::close(fd);
    return text;
}

} // namespace zuno::platform::applications
