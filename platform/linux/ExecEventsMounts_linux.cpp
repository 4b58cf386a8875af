#include "platform/linux/ExecEventsMounts.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace zuno::platform {

namespace {

// The kinds of file systems that hold no programs to run (kernel views, control files).
const char *const kPseudoFileSystems[] = {
    "proc",      "sysfs",      "cgroup", "cgroup2",  "devpts",     "mqueue",    "debugfs",
    "tracefs",   "securityfs", "pstore", "bpf",      "configfs",   "fusectl",   "binfmt_misc",
    "hugetlbfs", "autofs",     "nsfs",   "efivarfs", "rpc_pipefs", "selinuxfs", "smackfs"};

// The largest handle the kernel gives (MAX_HANDLE_SZ).
constexpr int kMostHandleBytes = 128;

bool isPseudoFileSystem(const QString &type)
{
    for (const char *pseudo : kPseudoFileSystems) {
        if (type == QLatin1String(pseudo))
            return true;
    }
    return false;
}

// Takes every mark of group away: file systems', mounts' and files' (the loader's ignore mark).
void flushMarks(int group)
{
    for (const unsigned kind : {unsigned(FAN_MARK_FILESYSTEM), unsigned(FAN_MARK_MOUNT), 0u})
        ::fanotify_mark(group, FAN_MARK_FLUSH | kind, 0, AT_FDCWD, nullptr);
}

bool addMark(int group, unsigned kind, int point)
{
    return ::fanotify_mark(group, FAN_MARK_ADD | kind, FAN_OPEN_EXEC, point, ".") == 0;
}

} // namespace

quint64 fileSystemIdOf(int fd)
{
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0)
        return 0;
    quint32 halves[2];
    static_assert(sizeof(halves) == sizeof(info.f_fsid));
    std::memcpy(halves, &info.f_fsid, sizeof(halves));
    return quint64(halves[0]) | quint64(halves[1]) << 32;
}

ExecEvents::FileHandle fileHandleOf(int fd)
{
    std::vector<char> storage(sizeof(file_handle) + kMostHandleBytes);
    auto *handle = reinterpret_cast<file_handle *>(storage.data());
    handle->handle_bytes = kMostHandleBytes;
    int mountId = 0;
    if (::name_to_handle_at(fd, "", handle, &mountId, AT_EMPTY_PATH) != 0)
        return {};
    return {fileSystemIdOf(fd), handle->handle_type,
            QByteArray(reinterpret_cast<const char *>(handle->f_handle), int(handle->handle_bytes))};
}

ExecEventsMounts::ExecEventsMounts(int group, int heldGroup, QByteArray testFolder)
    : m_group(group), m_heldGroup(heldGroup), m_testFolder(std::move(testFolder)),
      m_mountInfo(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC))
{
}

ExecEventsMounts::~ExecEventsMounts()
{
    setMarked(false);
}

void ExecEventsMounts::setMarked(bool marked)
{
    if (marked == m_marked)
        return;
    m_marked = marked;
    if (marked) {
        m_mountsNotifier = std::make_unique<QSocketNotifier>(m_mountInfo.get(), QSocketNotifier::Exception);
        QObject::connect(m_mountsNotifier.get(), &QSocketNotifier::activated, m_mountsNotifier.get(),
                         [this] { markMounts(); });
        // A test's groups mark its own file systems and nothing else, so the loader stays unmarked.
        if (m_testFolder.isEmpty()) {
            ignoreOwnLoader(m_group);
            ignoreOwnLoader(m_heldGroup);
        }
        markMounts();
        return;
    }
    m_mountsNotifier.reset();
    flushMarks(m_group);
    flushMarks(m_heldGroup);
    const std::lock_guard lock(m_pointsMutex);
    m_points.clear();
}

UniqueDescriptor ExecEventsMounts::mountOf(quint64 fileSystem) const
{
    QByteArray point;
    {
        const std::lock_guard lock(m_pointsMutex);
        point = m_points.value(fileSystem).path;
    }
    if (point.isEmpty())
        return {};
    // Another file system may have been mounted over it meanwhile.
    UniqueDescriptor mount(::open(point.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (mount.isOpen() && fileSystemIdOf(mount.get()) != fileSystem)
        mount.reset();
    return mount;
}

UniqueDescriptor ExecEventsMounts::open(int mount, const ExecEvents::FileHandle &file, int flags)
{
    if (mount < 0 || file.isEmpty() || file.bytes.size() > kMostHandleBytes)
        return {};
    std::vector<char> storage(sizeof(file_handle) + size_t(file.bytes.size()));
    auto *handle = reinterpret_cast<file_handle *>(storage.data());
    handle->handle_bytes = uint(file.bytes.size());
    handle->handle_type = file.type;
    std::memcpy(handle->f_handle, file.bytes.constData(), size_t(file.bytes.size()));
    return UniqueDescriptor(::open_by_handle_at(mount, handle, flags | O_CLOEXEC));
}

UniqueDescriptor ExecEventsMounts::open(const ExecEvents::FileHandle &file, int flags) const
{
    return open(mountOf(file.fileSystem).get(), file, flags);
}

// Marks every chosen mount (again: a mark that is there stays as it is), each file system once,
// and keeps a mount of each marked file system for open(), its root's where there is one.
void ExecEventsMounts::markMounts()
{
    if (!m_marked)
        return;
    // The table is read through the descriptor whose POLLPRI tells of its changes.
    QByteArray text;
    char chunk[16 * 1024];
    ::lseek(m_mountInfo.get(), 0, SEEK_SET);
    for (ssize_t count = 0; (count = ::read(m_mountInfo.get(), chunk, sizeof(chunk))) != 0;) {
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            break;
        text.append(chunk, count);
    }
    QSet<quint64> devices;
    QHash<quint64, Point> points;
    for (const MountEntry &mount : parseMountTable(text)) {
        if (chosen(mount))
            mark(mount, devices, points);
    }
    const std::lock_guard lock(m_pointsMutex);
    m_points.swap(points);
}

// Whether a mount is one whose starts are followed.
bool ExecEventsMounts::chosen(const MountEntry &mount) const
{
    if (!m_testFolder.isEmpty()) {
        const QByteArray point = QFile::encodeName(mount.mountPoint);
        return point == m_testFolder ||
               (mount.fileSystemType == QLatin1String("tmpfs") && point.startsWith(m_testFolder + '/'));
    }
    return !mount.noexec && !isPseudoFileSystem(mount.fileSystemType);
}

// The mount of the root folder; a test's is its folder's own mount.
bool ExecEventsMounts::isRootFolders(const MountEntry &mount) const
{
    return QFile::encodeName(mount.mountPoint) == (m_testFolder.isEmpty() ? QByteArray("/") : m_testFolder);
}

void ExecEventsMounts::mark(const MountEntry &mount, QSet<quint64> &devices,
                            QHash<quint64, Point> &points) const
{
    // The mount point as it is opened must be the mount read, else another has come over it or
    // taken its place meanwhile; below a test's folder only a tmpfs is marked.
    const QByteArray path = QFile::encodeName(mount.mountPoint);
    const UniqueDescriptor point(::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct statx st {};
    struct statfs kind {};
    if (!point.isOpen() || ::statx(point.get(), "", AT_EMPTY_PATH, STATX_MNT_ID, &st) != 0 ||
        !(st.stx_mask & STATX_MNT_ID) || st.stx_mnt_id != quint64(mount.id))
        return;
    if (!m_testFolder.isEmpty() && !isRootFolders(mount) &&
        (::fstatfs(point.get(), &kind) != 0 || kind.f_type != TMPFS_MAGIC))
        return;
    if (!devices.contains(mount.device)) {
        if (addMark(m_group, FAN_MARK_FILESYSTEM, point.get())) {
            devices.insert(mount.device);
        } else if (!addMark(m_group, FAN_MARK_MOUNT, point.get()) &&
                   !(isRootFolders(mount) && addMark(m_heldGroup, FAN_MARK_MOUNT, point.get()))) {
            // The kernel names no file of it by handle: its starts meet the rescan alone.
            return;
        }
    }
    const quint64 fileSystem = fileSystemIdOf(point.get());
    const bool fileSystemRoot = mount.root == QLatin1String("/");
    const auto known = points.constFind(fileSystem);
    if (fileSystem != 0 && (known == points.cend() || (fileSystemRoot && !known->fileSystemRoot)))
        points.insert(fileSystem, {path, fileSystemRoot});
}

} // namespace zuno::platform
