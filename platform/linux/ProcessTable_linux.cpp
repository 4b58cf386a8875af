#include "platform/ProcessTable.h"
#include "platform/linux/ProcFs.h"

#include <QByteArray>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuno::platform {

namespace {

const QByteArray DeletedMark = " (deleted)";

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// One read is enough for the small files of a process folder.
QByteArray readSmallFile(int dirFd, const QByteArray &name)
{
    const FileDescriptor fd(::openat(dirFd, name.constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return {};
    QByteArray buffer(4096, Qt::Uninitialized);
    const ssize_t count = ::read(fd.get(), buffer.data(), size_t(buffer.size()));
    return count > 0 ? buffer.left(count) : QByteArray();
}

// The values of one line of a status file ("\nName:" with its colon), split at blanks.
QList<QByteArray> statusLine(const QByteArray &status, const char *name)
{
    const QByteArray key = QByteArray("\n") + name;
    const qsizetype line = status.indexOf(key);
    if (line < 0)
        return {};
    const qsizetype from = line + key.size();
    return status.mid(from, status.indexOf('\n', from) - from).simplified().split(' ');
}

// The real and effective user of the "Uid:" line.
bool readUserIds(const QByteArray &status, uint &realUid, uint &effectiveUid)
{
    const QList<QByteArray> fields = statusLine(status, "Uid:");
    bool realOk = false;
    bool effectiveOk = false;
    if (fields.size() > 1) {
        realUid = fields.at(0).toUInt(&realOk);
        effectiveUid = fields.at(1).toUInt(&effectiveOk);
    }
    return realOk && effectiveOk;
}

bool readStatFields(int procFd, const QByteArray &pid, ProcessEntry &entry)
{
    // The command name may hold spaces and ")": the fields after it start at the last ")".
    const QByteArray stat = readSmallFile(procFd, pid + "/stat");
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    constexpr int ParentField = 4 - 3; // counted from the state, the third field
    constexpr int StartTimeField = 22 - 3;
    bool ok = false;
    if (fields.size() > StartTimeField)
        entry.identity.startTime = fields.at(StartTimeField).toULongLong(&ok);
    if (ok)
        entry.parentPid = fields.at(ParentField).toLongLong(&ok);
    return ok;
}

// The executable's path as the kernel gives it, and its file's identity where the file can be
// looked at: another user's FUSE mount refuses even root, and such a process keeps its path with
// no device and inode (what acts on it then goes by its start time alone).
bool readExecutable(int procFd, const QByteArray &pid, ProcessEntry &entry)
{
    char link[PATH_MAX + 1];
    const QByteArray exe = pid + "/exe";
    const ssize_t length = ::readlinkat(procFd, exe.constData(), link, PATH_MAX);
    if (length <= 0)
        return false;
    QByteArray path(link, length);
    struct stat st {};
    if (::fstatat(procFd, exe.constData(), &st, 0) != 0) {
        if (errno != EACCES && errno != EPERM)
            return false;
        st = {};
        st.st_nlink = path.endsWith(DeletedMark) ? 0 : 1;
    }
    entry.deleted = st.st_nlink == 0 && path.endsWith(DeletedMark);
    if (entry.deleted)
        path.chop(DeletedMark.size());
    entry.path = QString::fromUtf8(path);
    entry.identity.device = st.st_dev;
    entry.identity.inode = st.st_ino;
    return true;
}

} // namespace

bool readProcessEntry(int procFd, const QByteArray &pid, ProcessEntry &entry)
{
    entry.pid = pid.toLongLong();
    return readExecutable(procFd, pid, entry) &&
           readUserIds(readSmallFile(procFd, pid + "/status"), entry.realUid, entry.uid) &&
           readStatFields(procFd, pid, entry);
}

namespace {

bool isPid(const char *name)
{
    if (!*name)
        return false;
    for (const char *c = name; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
    }
    return true;
}

class ProcTable : public ProcessTable {
public:
    bool snapshot(QList<ProcessEntry> &entries) const override
    {
        entries.clear();
        const int procFd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (procFd < 0)
            return false;
        DIR *dir = ::fdopendir(::dup(procFd));
        if (!dir) {
            ::close(procFd);
            return false;
        }
        while (const dirent *item = ::readdir(dir)) {
            ProcessEntry entry;
            if (isPid(item->d_name) && readProcessEntry(procFd, QByteArray(item->d_name), entry))
                entries.append(entry);
        }
        ::closedir(dir);
        ::close(procFd);
        return true;
    }
};

} // namespace

const ProcessTable &ProcessTable::system()
{
    static const ProcTable table;
    return table;
}

} // namespace zuno::platform
