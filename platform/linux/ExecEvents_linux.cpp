#include "platform/linux/ExecEvents.h"

#include "platform/Volumes.h"
#include "platform/linux/ErrnoText.h"
#include "platform/linux/HeldProcesses.h"
#include "platform/linux/ProgramInterpreter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSet>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zuno::platform {

namespace {

// The kinds of file systems that hold no programs to run (kernel views, control files).
const char *const kPseudoFileSystems[] = {
    "proc",      "sysfs",      "cgroup", "cgroup2",  "devpts",     "mqueue",    "debugfs",
    "tracefs",   "securityfs", "pstore", "bpf",      "configfs",   "fusectl",   "binfmt_misc",
    "hugetlbfs", "autofs",     "nsfs",   "efivarfs", "rpc_pipefs", "selinuxfs", "smackfs"};

// One event as this group reports it: the metadata and the pidfd's record, so that a read of n
// times this many bytes takes at most n events (and so at most 2 n descriptors).
constexpr size_t kEventBytes = sizeof(fanotify_event_metadata) + sizeof(fanotify_event_info_pidfd);
constexpr int kMostEventsAtOnce = 64;
// Descriptors left for the rest of the process whatever the reader takes.
constexpr long kReservedDescriptors = 256;
// How long the reader lets starts gather after a read that took all there was.
constexpr int kGatherMs = 5;
// How often the threads of a process are looked at for the user while one of them execs.
constexpr int kThreadLooks = 5;
// How long the count of descriptors in use is taken as read, and how long the reader waits
// before it looks again when it has no descriptors to spare.
constexpr auto kInUseKept = std::chrono::milliseconds(100);
constexpr int kShortOfDescriptorsWaitMs = 100;

const QByteArray kDeletedFileMark = " (deleted)";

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

void notifyEventFd(int eventFd)
{
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t written = ::write(eventFd, &one, sizeof(one));
}

void drainEventFd(int eventFd)
{
    quint64 count = 0;
    [[maybe_unused]] const ssize_t read = ::read(eventFd, &count, sizeof(count));
}

// The first number after key (a line's start with its colon) in text; -1 when there is none.
long statusValue(const char *text, const char *key)
{
    const char *at = std::strstr(text, key);
    if (!at)
        return -1;
    at += std::strlen(key);
    while (*at == '\t' || *at == ' ')
        ++at;
    if (*at < '0' || *at > '9')
        return -1;
    long value = 0;
    for (; *at >= '0' && *at <= '9'; ++at)
        value = value * 10 + (*at - '0');
    return value;
}

// The status file of a process (or this one's, "self"), read at once into text (the lines asked
// for come first, well within its size); false when it cannot be read.
bool readStatus(int procFd, const QByteArray &process, char (&text)[4096])
{
    const UniqueDescriptor fd(::openat(procFd, (process + "/status").constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.isOpen())
        return false;
    ssize_t length = 0;
    do {
        length = ::read(fd.get(), text, sizeof(text) - 1);
    } while (length < 0 && errno == EINTR);
    if (length <= 0)
        return false;
    text[length] = '\0';
    return true;
}

// Whether a status says that its thread has ended (a zombie, or on its way out).
bool endedMainThread(const char *text)
{
    const char *state = std::strstr(text, "\nState:");
    if (!state)
        return false;
    state += std::strlen("\nState:");
    while (*state == '\t' || *state == ' ')
        ++state;
    return *state == 'Z' || *state == 'X';
}

// The path of the open file fd; null when it cannot be read.
QByteArray descriptorPath(int fd)
{
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    QByteArray path(PATH_MAX + kDeletedFileMark.size() + 1, Qt::Uninitialized);
    const ssize_t length = ::readlink(link.constData(), path.data(), size_t(path.size()));
    return length > 0 && length < path.size() ? path.left(length) : QByteArray();
}

// Whether the file starts as a script does: the kernel starts its interpreter next.
bool startsAsScript(int fd)
{
    char start[2];
    return ::pread(fd, start, sizeof(start), 0) == 2 && start[0] == '#' && start[1] == '!';
}

} // namespace

void ignoreOwnLoader(int group)
{
    const UniqueDescriptor loader = openOwnProgramInterpreter();
    if (!loader.isOpen())
        return;
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(loader.get());
    ::fanotify_mark(group, FAN_MARK_ADD | FAN_MARK_IGNORED_MASK | FAN_MARK_IGNORED_SURV_MODIFY, FAN_OPEN_EXEC,
                    AT_FDCWD, path.constData());
}

class ExecEventsPrivate {
public:
    ExecEventsPrivate(uint uid, ExecEvents::Handlers handlers, ExecEvents::Options options)
        : m_uid(uid), m_handlers(std::move(handlers))
    {
        if (!options.testFolder.isEmpty()) {
            const QFileInfo folder(options.testFolder);
            m_testFolder = QFile::encodeName(folder.exists() ? folder.canonicalFilePath()
                                                             : QDir::cleanPath(folder.absoluteFilePath()));
        }
        if (!openGroup())
            return;
        m_proc.reset(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        m_mountInfo.reset(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
        m_wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        m_ready.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        m_room.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!m_proc.isOpen() || !m_mountInfo.isOpen() || !m_wake.isOpen() || !m_ready.isOpen() ||
            !m_room.isOpen()) {
            m_failure = errnoText(errno);
            m_group.reset();
            return;
        }
        m_readyNotifier = std::make_unique<QSocketNotifier>(m_ready.get(), QSocketNotifier::Read);
        QObject::connect(m_readyNotifier.get(), &QSocketNotifier::activated, m_readyNotifier.get(),
                         [this] { takeRecords(); });
        m_reader = std::thread([this] { readEvents(); });
    }

    ~ExecEventsPrivate()
    {
        setMarked(false);
        if (m_reader.joinable()) {
            notifyEventFd(m_wake.get());
            m_reader.join();
        }
    }

    bool isOpen() const { return m_group.isOpen(); }

    void setMarked(bool marked)
    {
        if (!isOpen() || marked == m_marked)
            return;
        m_marked = marked;
        if (marked) {
            m_mountsNotifier =
                std::make_unique<QSocketNotifier>(m_mountInfo.get(), QSocketNotifier::Exception);
            QObject::connect(m_mountsNotifier.get(), &QSocketNotifier::activated, m_mountsNotifier.get(),
                             [this] { markMounts(); });
            // A test's group marks its own tmpfs and nothing else, so the loader stays unmarked.
            if (m_testFolder.isEmpty())
                ignoreOwnLoader(m_group.get());
            markMounts();
            return;
        }
        m_mountsNotifier.reset();
        flushMarks(m_group.get());
        m_markedDevices.clear();
        m_markedMounts.clear();
    }

    uint m_uid;
    ExecEvents::Handlers m_handlers;
    QByteArray m_testFolder;
    QString m_failure;
    bool m_marked = false;

private:
    // The group, and whether the kernel tells of starts with a pidfd: a mark on a folder (which is
    // never exec'd) is asked for and removed.
    bool openGroup()
    {
        m_group.reset(::fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK | FAN_REPORT_PIDFD,
                                      O_RDONLY | O_LARGEFILE | O_CLOEXEC));
        if (!m_group.isOpen()) {
            m_failure = QStringLiteral("fanotify: %1").arg(errnoText(errno));
            return false;
        }
        const QByteArray probe = m_testFolder.isEmpty() ? QByteArray("/") : m_testFolder;
        const UniqueDescriptor folder(::open(probe.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder.isOpen() ||
            ::fanotify_mark(m_group.get(), FAN_MARK_ADD, FAN_OPEN_EXEC, folder.get(), ".") != 0) {
            m_failure = QStringLiteral("fanotify exec events: %1").arg(errnoText(errno));
            m_group.reset();
            return false;
        }
        ::fanotify_mark(m_group.get(), FAN_MARK_REMOVE, FAN_OPEN_EXEC, folder.get(), ".");
        return true;
    }

    // The reader's thread from here to takeRecords.

    void readEvents()
    {
        std::vector<char> buffer(kMostEventsAtOnce * kEventBytes);
        pollfd ready[2] = {{m_wake.get(), POLLIN, 0}, {m_group.get(), POLLIN, 0}};
        for (;;) {
            const int room = roomForEvents();
            // Without room, the reader waits for the owner to take records in (or for
            // descriptors to come free); the events wait in the kernel's queue meanwhile.
            ready[1].fd = room > 0 ? m_group.get() : m_room.get();
            if (::poll(ready, 2, room > 0 ? -1 : kShortOfDescriptorsWaitMs) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (ready[0].revents != 0)
                return;
            if (room <= 0) {
                drainEventFd(m_room.get());
                continue;
            }
            if (!(ready[1].revents & POLLIN))
                continue;
            ssize_t length = ::read(m_group.get(), buffer.data(), size_t(room) * kEventBytes);
            // An event longer than this group's usual one does not fit the room asked for.
            if (length < 0 && errno == EINVAL)
                length = ::read(m_group.get(), buffer.data(), buffer.size());
            if (length < 0) {
                if (errno == EAGAIN || errno == EINTR)
                    continue;
                // The first event could not be given (no descriptor or memory for it, a file the
                // kernel could not open for us): it is gone.
                ++m_lost;
                notifyEventFd(m_ready.get());
                continue;
            }
            const quint64 events = quint64(length) / kEventBytes;
            // A longer event than the usual counts as one more.
            m_readSinceInUse += events + 1;
            takeEvents(buffer.data(), size_t(length));
            // Each start that finds the reader waiting wakes it, and the starter pays for that:
            // after a read that took all there was, the reader lets a few milliseconds' starts
            // gather before it waits again.
            if (events < quint64(room) && ::poll(ready, 1, kGatherMs) > 0)
                return;
        }
    }

    // How many events the reader may take at one read: no more than the queue has room for, nor
    // than there are descriptors to spare, two each.
    int roomForEvents()
    {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
            return 0;
        const long most = long(std::min<rlim_t>(limit.rlim_cur, LONG_MAX / 4));
        // A quarter of a small limit, else a fixed reserve, stays for the rest of the process.
        const long reserve = std::min(kReservedDescriptors, most / 4);
        const auto now = std::chrono::steady_clock::now();
        if (now - m_inUseRead > kInUseKept) {
            // The table's size bounds what is open and costs one read; only where it leaves too
            // little room are the open descriptors counted.
            m_inUse = descriptorTableSize();
            if (most - m_inUse - reserve < 2 * kMostEventsAtOnce)
                m_inUse = openDescriptors();
            m_inUseRead = now;
            m_readSinceInUse = 0;
        }
        const long spare = most - m_inUse - reserve - 2 * long(m_readSinceInUse);
        return int(std::clamp<long>(std::min<long>(spare / 2, ExecEvents::kMostQueued - m_queued), 0,
                                    kMostEventsAtOnce));
    }

    // The size of this process's table of descriptors, which no descriptor number reaches.
    long descriptorTableSize() const
    {
        char text[4096];
        const long size = readStatus(m_proc.get(), "self", text) ? statusValue(text, "\nFDSize:") : -1;
        return size < 0 ? LONG_MAX / 4 : size;
    }

    // The descriptors this process has open, the one that lists them among them.
    static long openDescriptors()
    {
        DIR *folder = ::opendir("/proc/self/fd");
        if (!folder)
            return LONG_MAX / 4;
        long count = 0;
        while (const dirent *entry = ::readdir(folder))
            count += entry->d_name[0] != '.';
        ::closedir(folder);
        return count;
    }

    void takeEvents(const char *buffer, size_t length)
    {
        std::vector<ExecEvents::Record> records;
        auto left = long(length);
        for (auto *event = reinterpret_cast<const fanotify_event_metadata *>(buffer);
             FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
            if (event->mask & FAN_Q_OVERFLOW) {
                ++m_lost;
                continue;
            }
            UniqueDescriptor file(event->fd);
            UniqueDescriptor handle(pidfdOf(*event));
            if (!file.isOpen() || !(event->mask & FAN_OPEN_EXEC))
                continue;
            ExecEvents::Record record;
            record.process = event->pid;
            if (!handle.isOpen() || !readOwner(record, handle.get())) {
                // Its process had ended before the event was read: whose start it was is unknown.
                ++m_unattributed;
                continue;
            }
            if (record.uid != m_uid)
                continue;
            record.file = std::move(file);
            record.handle = std::move(handle);
            complete(record);
            records.push_back(std::move(record));
        }
        if (!records.empty()) {
            const std::lock_guard lock(m_queueMutex);
            for (ExecEvents::Record &record : records)
                m_queue.push_back(std::move(record));
            m_queued = int(m_queue.size());
        }
        if (!records.empty() || m_lost != 0 || m_unattributed != 0)
            notifyEventFd(m_ready.get());
    }

    // The pidfd the event carries; -1 for none (the process had ended: FAN_NOPIDFD; or the kernel
    // could not make one).
    static int pidfdOf(const fanotify_event_metadata &event)
    {
        for (size_t at = event.metadata_len; at + sizeof(fanotify_event_info_header) <= event.event_len;) {
            fanotify_event_info_header header;
            std::memcpy(&header, reinterpret_cast<const char *>(&event) + at, sizeof(header));
            if (header.len == 0)
                break;
            if (header.info_type == FAN_EVENT_INFO_TYPE_PIDFD &&
                at + sizeof(fanotify_event_info_pidfd) <= event.event_len) {
                fanotify_event_info_pidfd info;
                std::memcpy(&info, reinterpret_cast<const char *>(&event) + at, sizeof(info));
                return info.pidfd >= 0 ? info.pidfd : -1;
            }
            at += header.len;
        }
        return -1;
    }

    // The real user and the parent of the record's process: asked of its pidfd where the kernel
    // answers that, else read from its status; false when neither can be had, or the pidfd shows
    // that the process has gone since its status was read (its id may be another's by now, and so
    // would be what was read).
    bool readOwner(ExecEvents::Record &record, int handle)
    {
        if (m_handlesAnswer) {
            HandledProcess described;
            if (describeThroughHandle(handle, described)) {
                record.parent = described.parent;
                record.uid = described.realUid;
                // A thread of root's may have become the user alone (below): only root's
                // processes can do that for the user, so only theirs are looked at more closely.
                return record.uid == m_uid || record.uid != 0 || readOwnerFromStatus(record, handle);
            }
            if (errno != ENOTTY)
                return false;
            // The kernel does not know the question: it is not asked again.
            m_handlesAnswer = false;
        }
        return readOwnerFromStatus(record, handle);
    }

    bool readOwnerFromStatus(ExecEvents::Record &record, int handle) const
    {
        const QByteArray process = QByteArray::number(record.process);
        char text[4096];
        if (!readStatus(m_proc.get(), process, text))
            return false;
        long uid = statusValue(text, "\nUid:");
        const long parent = statusValue(text, "\nPPid:");
        // Until another thread's exec is done, the process's status is its main thread's (still
        // beside the others, or ended while they run on): the thread that execs may be the user's
        // alone. While the exec takes the process over, its threads come and go under their ids:
        // they are looked at a few times, a millisecond apart, while the process still has more
        // than one (which few processes that start a program have).
        for (int look = 0; look < kThreadLooks && uid != long(m_uid) &&
                           (statusValue(text, "\nThreads:") > 1 || endedMainThread(text));
             ++look) {
            if (threadOfUser(process)) {
                uid = long(m_uid);
                record.byThread = true;
                break;
            }
            const timespec pause{0, 1000000};
            ::nanosleep(&pause, nullptr);
            if (!readStatus(m_proc.get(), process, text))
                break;
            uid = statusValue(text, "\nUid:");
        }
        if (uid < 0 || parent < 0 || !signalThroughHandle(handle, 0))
            return false;
        record.uid = uint(uid);
        record.parent = parent;
        return true;
    }

    // Whether a thread of the process has the user as its real user. The thread that execs takes
    // the process's id as its exec goes on, so one gone while the threads were looked at is looked
    // for as the process once more.
    bool threadOfUser(const QByteArray &process) const
    {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(QString::fromLatin1(process)));
        char text[4096];
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (readStatus(m_proc.get(), process + "/task/" + task.toLatin1(), text) &&
                statusValue(text, "\nUid:") == long(m_uid))
                return true;
        }
        return readStatus(m_proc.get(), process, text) && statusValue(text, "\nUid:") == long(m_uid);
    }

    // The file's identity and its path as it was started.
    static void complete(ExecEvents::Record &record)
    {
        QByteArray path = descriptorPath(record.file.get());
        struct stat st {};
        if (::fstat(record.file.get(), &st) == 0) {
            record.device = st.st_dev;
            record.inode = st.st_ino;
        }
        record.deleted = st.st_nlink == 0 && path.endsWith(kDeletedFileMark);
        if (record.deleted)
            path.chop(kDeletedFileMark.size());
        record.path = QFile::decodeName(path);
        record.script = startsAsScript(record.file.get());
    }

    // The owner's thread from here on.

    // Takes every record waiting, then tells the losses since the last take. What is taken is
    // out of the queue before the handlers run, which may turn the event loop.
    void takeRecords()
    {
        drainEventFd(m_ready.get());
        std::vector<ExecEvents::Record> records;
        {
            const std::lock_guard lock(m_queueMutex);
            records.swap(m_queue);
            m_queued = 0;
        }
        notifyEventFd(m_room.get());
        if (!records.empty() && m_handlers.record) {
            if (m_handlers.recordsCame)
                m_handlers.recordsCame();
            for (ExecEvents::Record &record : records)
                m_handlers.record(record);
        }
        const quint64 lost = m_lost.exchange(0);
        const quint64 unattributed = m_unattributed.exchange(0);
        if ((lost != 0 || unattributed != 0) && m_handlers.dropped)
            m_handlers.dropped(lost, unattributed);
    }

    // The mount table, read through the descriptor whose POLLPRI tells of its changes.
    QList<MountEntry> readMounts() const
    {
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
        return parseMountTable(text);
    }

    // Whether a mount is one whose starts are followed.
    bool chosen(const MountEntry &mount) const
    {
        if (!m_testFolder.isEmpty()) {
            const QByteArray point = QFile::encodeName(mount.mountPoint);
            return mount.fileSystemType == QLatin1String("tmpfs") &&
                   (point == m_testFolder || point.startsWith(m_testFolder + '/'));
        }
        return !mount.noexec && !isPseudoFileSystem(mount.fileSystemType);
    }

    // Marks what is chosen and not marked yet: each file system once, or each of its mounts where
    // the kernel refuses a file system's mark. What went is forgotten, so that it is marked when
    // it comes again.
    void markMounts()
    {
        if (!m_marked)
            return;
        const QList<MountEntry> mounts = readMounts();
        QSet<quint64> devices;
        QSet<int> ids;
        for (const MountEntry &mount : mounts) {
            devices.insert(mount.device);
            ids.insert(mount.id);
        }
        m_markedDevices.intersect(devices);
        m_markedMounts.intersect(ids);
        for (const MountEntry &mount : mounts) {
            if (chosen(mount) && !m_markedDevices.contains(mount.device) &&
                !m_markedMounts.contains(mount.id))
                mark(mount);
        }
    }

    void mark(const MountEntry &mount)
    {
        // The mount point as it is opened must be the mount read, else another has come over it
        // or taken its place meanwhile; a test's group marks nothing but a tmpfs.
        const UniqueDescriptor point(
            ::open(QFile::encodeName(mount.mountPoint).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct statx st {};
        struct statfs kind {};
        if (!point.isOpen() || ::statx(point.get(), "", AT_EMPTY_PATH, STATX_MNT_ID, &st) != 0 ||
            !(st.stx_mask & STATX_MNT_ID) || st.stx_mnt_id != quint64(mount.id))
            return;
        if (!m_testFolder.isEmpty() && (::fstatfs(point.get(), &kind) != 0 || kind.f_type != TMPFS_MAGIC))
            return;
        if (::fanotify_mark(m_group.get(), FAN_MARK_ADD | FAN_MARK_FILESYSTEM, FAN_OPEN_EXEC, point.get(),
                            ".") == 0) {
            m_markedDevices.insert(mount.device);
        } else if (::fanotify_mark(m_group.get(), FAN_MARK_ADD | FAN_MARK_MOUNT, FAN_OPEN_EXEC, point.get(),
                                   ".") == 0) {
            m_markedMounts.insert(mount.id);
        }
    }

    UniqueDescriptor m_group;
    UniqueDescriptor m_proc;
    UniqueDescriptor m_mountInfo;
    UniqueDescriptor m_wake;  // the reader's end
    UniqueDescriptor m_ready; // records or losses for the owner's thread
    UniqueDescriptor m_room;  // the owner took the records in
    std::unique_ptr<QSocketNotifier> m_readyNotifier;
    std::unique_ptr<QSocketNotifier> m_mountsNotifier;
    QSet<quint64> m_markedDevices;
    QSet<int> m_markedMounts;

    // The reader's alone: the descriptors in use (at most), when that was read, the events read
    // since, and what the kernel answers.
    long m_inUse = 0;
    std::chrono::steady_clock::time_point m_inUseRead{};
    quint64 m_readSinceInUse = 0;
    // Whether the kernel answers what a pidfd's process is (PIDFD_GET_INFO).
    bool m_handlesAnswer = true;

    // Shared by the threads.
    std::mutex m_queueMutex;
    std::vector<ExecEvents::Record> m_queue; // under m_queueMutex
    std::atomic<int> m_queued{0};
    std::atomic<quint64> m_lost{0};
    std::atomic<quint64> m_unattributed{0};
    std::thread m_reader;
};

ExecEvents::ExecEvents(uint uid, Handlers handlers, Options options)
    : d(std::make_unique<ExecEventsPrivate>(uid, std::move(handlers), std::move(options)))
{
}

ExecEvents::~ExecEvents() = default;

bool ExecEvents::isOpen() const
{
    return d->isOpen();
}

QString ExecEvents::failure() const
{
    return d->m_failure;
}

void ExecEvents::setMarked(bool marked)
{
    d->setMarked(marked);
}

bool ExecEvents::isMarked() const
{
    return d->m_marked;
}

} // namespace zuno::platform
