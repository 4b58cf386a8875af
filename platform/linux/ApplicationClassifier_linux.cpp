#include "platform/linux/ApplicationClassifier.h"

#include "platform/ProcessRights.h"
#include "platform/Workspace.h"
#include "platform/linux/ProcFs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <sys/inotify.h>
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

// An entry written, replaced, removed or given other rights, and a folder made, moved or
// removed on the way to an applications folder; the watched folder itself going away.
constexpr uint32_t kEntryFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                        IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// The kernel's own bound on the links it follows in one path.
constexpr int kMostLinksFollowed = 40;

// The program word of an Exec line: its first word, after an "env VAR=value ..." prefix; empty
// when there is none.
QString execProgramWord(const QString &exec)
{
    QStringList words = execWords(exec);
    if (!words.isEmpty() && QFileInfo(words.constFirst()).fileName() == QLatin1String("env")) {
        words.removeFirst();
        while (!words.isEmpty() && (words.constFirst().contains(QLatin1Char('=')) ||
                                    words.constFirst().startsWith(QLatin1Char('-'))))
            words.removeFirst();
    }
    return words.isEmpty() ? QString() : words.constFirst();
}

// Where a program missing now runs from once it is back, as /proc will name it: its clean
// absolute path after the links that are there (a link left behind by the removal of its target
// leads to that target), below the resolved path of its nearest existing folder.
QString missingProgramPath(const QString &program)
{
    QString path = QDir::cleanPath(QFileInfo(program).absoluteFilePath());
    for (int links = 0; links < kMostLinksFollowed && QFileInfo(path).isSymLink(); ++links)
        path = QDir::cleanPath(QFileInfo(path).symLinkTarget());
    QString folder = QFileInfo(path).path();
    QString rest = QFileInfo(path).fileName();
    for (;;) {
        const QString resolved = QFileInfo(folder).canonicalFilePath();
        if (!resolved.isEmpty())
            return QDir::cleanPath(resolved + QLatin1Char('/') + rest);
        if (folder == QLatin1String("/"))
            return path;
        rest = QFileInfo(folder).fileName() + QLatin1Char('/') + rest;
        folder = QFileInfo(folder).path();
    }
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
    const QString word = execProgramWord(exec);
    return word.isEmpty() ? QString() : onPath(word, pathFolders);
}

// What an application is, a process with root's rights for another user decides from the
// system's defaults and that user's home folder, never from what its starter put in its
// environment.
QStringList environmentPathFolders()
{
    QString path = trustedEnvironmentValue("PATH");
    if (path.isEmpty())
        path = QStringLiteral("/usr/local/bin:/usr/bin:/bin");
    return path.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QStringList desktopEntryFolders()
{
    QString home = trustedEnvironmentValue("XDG_DATA_HOME");
    if (home.isEmpty())
        home = homeFolder() + QStringLiteral("/.local/share");
    QStringList folders{home + QStringLiteral("/applications")};
    QString dirs = trustedEnvironmentValue("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << dir + QStringLiteral("/applications");
    return folders;
}

DesktopEntryIndex::DesktopEntryIndex(const QStringList &folders, const QStringList &pathFolders,
                                     Backend backend)
    : m_pathFolders(pathFolders), m_backend(backend)
{
    // Clean and absolute, as the change records' folders are compared with them.
    for (const QString &folder : folders)
        m_folders << QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    scan();
}

void DesktopEntryIndex::rescanIfChanged()
{
    if (m_changes.isOpen()) {
        if (changesCame())
            scan();
        return;
    }
    for (const QString &folder : std::as_const(m_folders)) {
        if (folderModificationTime(folder) != m_times.value(folder)) {
            scan();
            return;
        }
    }
}

void DesktopEntryIndex::scan()
{
    // Watched before the entries are read: a change made while they are read is told at the
    // next look, never lost.
    if (m_backend == Backend::Automatic && !watchFolders()) {
        m_changes.reset();
        m_watched.clear();
    }
    m_times.clear();
    m_names.clear();
    for (const QString &folder : std::as_const(m_folders)) {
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
            for (const QString &program : programKeys(keys.value(QStringLiteral("Exec")))) {
                if (!m_names.contains(program))
                    m_names.insert(program, keys.value(QStringLiteral("Name"), QStringLiteral("")));
            }
        }
    }
}

QStringList DesktopEntryIndex::programKeys(const QString &exec) const
{
    const QString word = execProgramWord(exec);
    if (word.isEmpty())
        return {};
    const QString program = onPath(word, m_pathFolders);
    const QString found = program.isEmpty() ? QString() : QFileInfo(program).canonicalFilePath();
    if (!found.isEmpty())
        return {found};
    if (!program.isEmpty())
        return {missingProgramPath(program)};
    // Named without a folder and on none of the path's: it runs from whichever it comes back to.
    QStringList keys;
    for (const QString &folder : m_pathFolders)
        keys << missingProgramPath(folder + QLatin1Char('/') + word);
    return keys;
}

bool DesktopEntryIndex::watchFolders()
{
    if (!m_changes.isOpen())
        m_changes.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!m_changes.isOpen())
        return false;
    QHash<int, QStringList> watched;
    for (const QString &folder : std::as_const(m_folders)) {
        // A folder that is missing, or not ours to watch, is made or opened to us inside its
        // parent: that is watched instead.
        QString path = folder;
        int watch = -1;
        while ((watch = ::inotify_add_watch(m_changes.get(), QFile::encodeName(path).constData(),
                                            kEntryFolderEvents)) < 0) {
            if (errno == ENOSPC || errno == ENOMEM || path == QLatin1String("/"))
                return false;
            path = QFileInfo(path).path();
        }
        if (!watched.value(watch).contains(path))
            watched[watch] << path;
    }
    // The same folder gets the same watch again; the others are no longer needed.
    for (auto it = m_watched.cbegin(); it != m_watched.cend(); ++it) {
        if (!watched.contains(it.key()))
            ::inotify_rm_watch(m_changes.get(), it.key());
    }
    m_watched = std::move(watched);
    return true;
}

bool DesktopEntryIndex::changesCame()
{
    bool changed = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const qint64 got = readSome(m_changes.get(), buffer, sizeof buffer);
        if (got < 0 && errno != EAGAIN) {
            // What was missed cannot be known: read afresh, and watched on a new descriptor.
            m_changes.reset();
            m_watched.clear();
            return true;
        }
        if (got <= 0)
            return changed;
        // Every record is read, so that none of them is left to be taken for a change later.
        for (qint64 offset = 0; offset + qint64(sizeof(inotify_event)) <= got;) {
            inotify_event record;
            std::memcpy(&record, buffer + offset, sizeof record);
            const char *name = buffer + offset + sizeof record;
            offset += qint64(sizeof record) + record.len;
            changed = changed || (record.mask & IN_Q_OVERFLOW) ||
                      matters(record.wd, record.len > 0 ? QFile::decodeName(name) : QString());
        }
    }
}

bool DesktopEntryIndex::matters(int watch, const QString &name) const
{
    // A watch removed when the folders were watched anew tells of its end: nothing changed.
    const auto found = m_watched.constFind(watch);
    if (found == m_watched.cend())
        return false;
    // The folder itself went, moved or changed its rights.
    if (name.isEmpty())
        return true;
    const bool entry = name.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive);
    for (const QString &watched : *found) {
        const QString path = QDir::cleanPath(watched + QLatin1Char('/') + name);
        for (const QString &folder : m_folders) {
            if ((entry && folder == watched) || folder == path || folder.startsWith(path + QLatin1Char('/')))
                return true;
        }
    }
    return false;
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
