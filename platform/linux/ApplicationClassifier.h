#pragma once
// What counts as an application of the user on Linux, which has no such notion: a process the
// user ran (its real user: a set-uid program counts as the user who started it) that a desktop
// started as one (its cgroup is an "app-*.scope" or "app-*.service"
// below "app.slice"), or whose executable is the program of a desktop entry
// (Type=Application, not Hidden) in the user's or the system's applications folders. A child
// that still runs its parent's executable (a fork, a helper process) is not one.

#include "platform/LowLevelIO.h"
#include "platform/ProcessTable.h"

#include <QHash>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace zuno::platform::applications {

// Whether the text of /proc/<pid>/cgroup places the process in a desktop's application unit.
bool isApplicationCgroup(const QByteArray &cgroup);

// The program a desktop entry's Exec line starts: its first word with quotes removed, after an
// "env VAR=value ..." prefix, looked up on pathFolders when it names no folder; null when
// there is none.
QString execProgram(const QString &exec, const QStringList &pathFolders);

// Process pid read now from /proc, with its parent's executable (null when the parent cannot be
// read); false when pid cannot be read.
bool readProcessWithParent(qint64 pid, ProcessEntry &process, QString &parentPath);
// The text of /proc/<pid>/cgroup; empty when it cannot be read.
QByteArray processCgroup(qint64 pid);
// The executable of process pid as /proc names it now; null when it cannot be read (the process
// has ended, or the path is longer than the kernel gives).
QString processExecutable(qint64 pid);

// The folders of $PATH (else /usr/local/bin, /usr/bin, /bin); the latter alone for a process
// that runs elevated.
QStringList environmentPathFolders();

// $XDG_DATA_HOME/applications (else ~/.local/share/applications) and
// $XDG_DATA_DIRS/*/applications (else /usr/local/share and /usr/share); for a process that runs
// elevated, the latter, with the real user's home folder from the password database.
QStringList desktopEntryFolders();

// The desktop entries of some folders: program (links resolved) -> the entry's Name. An earlier
// folder wins, as it does for the desktop. A program that an entry names but that is missing
// when the entries are read is kept where it would be once it is back (its clean absolute path,
// through the links and folders that are there; a name without a folder, in each folder of the
// path), so that a program restored after it was removed is named again at its next start.
// The folders are followed with the kernel's change records (inotify): each folder that exists,
// and for one that does not, its nearest existing ancestor, so that a folder made later is seen.
// Where they cannot be had (the user's limit of watches), by the folders' modification times.
// Moved, never copied: the change records' descriptor is the index's own.
class DesktopEntryIndex {
public:
    enum class Backend { Automatic, ModificationTimes };
    DesktopEntryIndex(const QStringList &folders, const QStringList &pathFolders,
                      Backend backend = Backend::Automatic);
    // Reads the entries again when they changed since the last read, and follows the folders
    // anew. Called before the program starts the user made are classified (once for the starts
    // of one read): with nothing changed, one read that does not block.
    void rescanIfChanged();
    // The Name of the entry whose program is executable (links resolved); nothing when no entry
    // names it (an entry without a Name answers "").
    std::optional<QString> nameOf(const QString &executable) const;

private:
    void scan();
    // The folders (or their nearest existing ancestors) watched anew; false when the kernel
    // refuses a watch.
    bool watchFolders();
    bool changesCame();
    bool matters(int watch, const QString &name) const;
    QStringList programKeys(const QString &exec) const;

    QStringList m_folders;
    QStringList m_pathFolders;
    Backend m_backend;
    UniqueDescriptor m_changes;        // inotify; closed where the folders' times serve
    QHash<int, QStringList> m_watched; // watch -> the folders watched with it
    QHash<QString, qint64> m_times;    // folder -> modification time in ns, -1 when unreadable
    QHash<QString, QString> m_names;
};

class ApplicationClassifier {
public:
    ApplicationClassifier(uint uid, DesktopEntryIndex entries);

    // The application dictionary of process (see platform/Workspace.h); nothing when it is not
    // an application. parentPath is the parent's executable, cgroup the process's cgroup text.
    std::optional<QVariantMap> classify(const ProcessEntry &process, const QString &parentPath,
                                        const QByteArray &cgroup) const;
    // A cheap first look, from what is known already of a process (its real user, its
    // executable) and whether a desktop started it as an application (asked only when the other
    // two leave it open): false when it cannot be an application, so that nothing more of it
    // need be read.
    bool mayBeApplication(uint owner, const QString &executable,
                          const std::function<bool()> &startedAsApplication) const
    {
        return owner == m_uid && (m_entries.nameOf(executable).has_value() || startedAsApplication());
    }
    // classify for a process read now from /proc; nothing when it cannot be read.
    std::optional<QVariantMap> classifyPid(qint64 pid) const;
    // The dictionary any process would have, with the entry's Name when one names it.
    QVariantMap dictionaryFor(const ProcessEntry &process) const;
    void rescanIfChanged() { m_entries.rescanIfChanged(); }
    uint uid() const { return m_uid; }

private:
    uint m_uid;
    DesktopEntryIndex m_entries;
};

} // namespace zuno::platform::applications
