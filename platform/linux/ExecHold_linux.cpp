#include "platform/linux/ExecHold.h"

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
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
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

// How often the watch of the answering thread looks.
constexpr int kHoldWatchTickMs = 250;
// What the answering thread reads at once.
constexpr size_t kEventBufferBytes = 4096;
constexpr size_t kMostEventsAtOnce = kEventBufferBytes / FAN_EVENT_METADATA_LEN;
// Marks a record whose path was too long to go with it: the reader asks the file itself.
constexpr quint16 kPathUnknown = 0xffff;
// What the pipe of records takes at one read.
constexpr qsizetype kRecordReadBytes = 64 * 1024;

const QByteArray kDeletedFileMark = " (deleted)";

// A record as the answering thread writes it, followed by pathBytes of path: one write of at most
// PIPE_BUF bytes, which a pipe keeps whole.
struct RecordHeader {
    qint32 thread;
    qint32 process;
    qint32 parent;
    quint32 uid;
    qint32 file;
    qint32 handle;
    quint16 pathBytes;
};
constexpr size_t kMostPathBytes = PIPE_BUF - sizeof(RecordHeader);

qint64 steadyMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// What the answering thread may call: no allocation, no lock.

// Writes the decimal digits of value at out; answers where they end.
char *writeDecimal(char *out, unsigned long value)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0)
        *out++ = digits[--count];
    return out;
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

// Whose start a thread's exec is, from the thread's own status.
struct ThreadStatus {
    long process = -1;
    long parent = -1;
    long uid = -1; // real
};

bool readThreadStatus(int procFd, pid_t thread, ThreadStatus &status)
{
    if (thread <= 0)
        return false;
    char path[32];
    std::memcpy(writeDecimal(path, static_cast<unsigned long>(thread)), "/status", sizeof("/status"));
    const int fd = ::openat(procFd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The lines asked for come first, well within a page.
    char text[4096];
    ssize_t length = 0;
    do {
        length = ::read(fd, text, sizeof(text) - 1);
    } while (length < 0 && errno == EINTR);
    ::close(fd);
    if (length <= 0)
        return false;
    text[length] = '\0';
    status.process = statusValue(text, "\nTgid:");
    status.parent = statusValue(text, "\nPPid:");
    status.uid = statusValue(text, "\nUid:");
    return status.process > 0 && status.parent >= 0 && status.uid >= 0;
}

// The path of the open file fd into path (at most size bytes); its length, or -1 when it cannot
// be read or does not fit.
ssize_t descriptorPath(int procFd, int fd, char *path, size_t size)
{
    char link[32] = "self/fd/";
    *writeDecimal(link + std::strlen(link), static_cast<unsigned long>(fd)) = '\0';
    const ssize_t length = ::readlinkat(procFd, link, path, size);
    return length > 0 && size_t(length) < size ? length : -1;
}

void respond(int group, int fd, quint32 response)
{
    const fanotify_response answer{fd, response};
    // A group let go answers nothing: its number is /dev/null's then.
    [[maybe_unused]] const ssize_t written = ::write(group, &answer, sizeof(answer));
}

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

} // namespace

void ignoreOwnLoader(int group)
{
    const UniqueDescriptor loader = openOwnProgramInterpreter();
    if (!loader.isOpen())
        return;
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(loader.get());
    ::fanotify_mark(group, FAN_MARK_ADD | FAN_MARK_IGNORED_MASK | FAN_MARK_IGNORED_SURV_MODIFY,
                    FAN_OPEN_EXEC_PERM, AT_FDCWD, path.constData());
}

class ExecHoldPrivate {
public:
    ExecHoldPrivate(uint uid, ExecHold::Handlers handlers, ExecHold::Options options)
        : m_uid(uid), m_handlers(std::move(handlers)), m_stallName(QFile::encodeName(options.stallName))
    {
        for (std::atomic<int> &slot : m_unanswered)
            slot = -1;
        if (!options.testFolder.isEmpty()) {
            const QFileInfo folder(options.testFolder);
            m_testFolder = QFile::encodeName(folder.exists() ? folder.canonicalFilePath()
                                                             : QDir::cleanPath(folder.absoluteFilePath()));
        }
        if (!openGroup())
            return;
        m_proc.reset(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        m_null.reset(::open("/dev/null", O_RDWR | O_CLOEXEC));
        m_mountInfo.reset(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
        m_wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        m_news.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        int ends[2];
        if (!m_proc.isOpen() || !m_null.isOpen() || !m_mountInfo.isOpen() || !m_wake.isOpen() ||
            !m_news.isOpen() || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
            m_failure = errnoText(errno);
            m_group.reset();
            return;
        }
        m_recordsIn.reset(ends[0]);
        m_recordsOut.reset(ends[1]);
        // Room for the records of a burst of starts while the owner's thread is busy (the
        // system's default where more is refused).
        ::fcntl(m_recordsOut.get(), F_SETPIPE_SZ, options.pipeBytes);
        m_recordsNotifier = std::make_unique<QSocketNotifier>(m_recordsIn.get(), QSocketNotifier::Read);
        QObject::connect(m_recordsNotifier.get(), &QSocketNotifier::activated, m_recordsNotifier.get(),
                         [this] { readRecords(true, false); });
        m_newsNotifier = std::make_unique<QSocketNotifier>(m_news.get(), QSocketNotifier::Read);
        QObject::connect(m_newsNotifier.get(), &QSocketNotifier::activated, m_newsNotifier.get(),
                         [this] { newsArrived(); });
        m_answerer = std::thread([this] { answer(); });
        m_watch = std::thread([this] { watch(); });
    }

    ~ExecHoldPrivate()
    {
        setMarked(false);
        if (m_wake.isOpen()) {
            const quint64 one = 1;
            [[maybe_unused]] const ssize_t written = ::write(m_wake.get(), &one, sizeof(one));
        }
        if (m_answerer.joinable())
            m_answerer.join();
        if (m_watch.joinable())
            m_watch.join();
        if (m_recordsIn.isOpen())
            readRecords(false, true);
    }

    bool isOpen() const { return m_group.isOpen(); }

    void setMarked(bool marked)
    {
        if (!isOpen() || m_released || marked == m_marked)
            return;
        m_marked = marked;
        if (marked) {
            m_mountsNotifier =
                std::make_unique<QSocketNotifier>(m_mountInfo.get(), QSocketNotifier::Exception);
            QObject::connect(m_mountsNotifier.get(), &QSocketNotifier::activated, m_mountsNotifier.get(),
                             [this] { markMounts(); });
            // A test's hold marks its own tmpfs and nothing else, so the loader stays unmarked.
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
    ExecHold::Handlers m_handlers;
    QByteArray m_testFolder;
    QByteArray m_stallName;
    QString m_failure;
    bool m_marked = false;

private:
    // The group, and whether the kernel lets it hold starts: a mark of the permission event on
    // a folder (which is never exec'd) is asked for and removed.
    bool openGroup()
    {
        m_group.reset(::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_REPORT_TID | FAN_UNLIMITED_QUEUE,
                                      O_RDONLY | O_LARGEFILE | O_CLOEXEC));
        if (!m_group.isOpen()) {
            m_failure = QStringLiteral("fanotify: %1").arg(errnoText(errno));
            return false;
        }
        const QByteArray probe = m_testFolder.isEmpty() ? QByteArray("/") : m_testFolder;
        const UniqueDescriptor folder(::open(probe.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder.isOpen() ||
            ::fanotify_mark(m_group.get(), FAN_MARK_ADD, FAN_OPEN_EXEC_PERM, folder.get(), ".") != 0) {
            m_failure = QStringLiteral("fanotify permission events: %1").arg(errnoText(errno));
            m_group.reset();
            return false;
        }
        ::fanotify_mark(m_group.get(), FAN_MARK_REMOVE, FAN_OPEN_EXEC_PERM, folder.get(), ".");
        return true;
    }

    // Runs on the answering thread.
    void answer()
    {
        alignas(fanotify_event_metadata) char events[kEventBufferBytes];
        pollfd ready[2] = {{m_wake.get(), POLLIN, 0}, {m_group.get(), POLLIN, 0}};
        for (;;) {
            if (::poll(ready, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                awaitEnd();
                return;
            }
            if (ready[0].revents != 0)
                return;
            const ssize_t length = ::read(m_group.get(), events, sizeof(events));
            if (length < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            // Nothing more comes once the group was let go (its number is /dev/null's then).
            if (length <= 0 || !answerEvents(events, size_t(length))) {
                awaitEnd();
                return;
            }
        }
    }

    // False when the answering stops (the tests' stall).
    bool answerEvents(const char *events, size_t length)
    {
        m_handling = true;
        size_t count = 0;
        auto left = long(length);
        for (auto *event = reinterpret_cast<const fanotify_event_metadata *>(events);
             FAN_EVENT_OK(event, left) && count < kMostEventsAtOnce; event = FAN_EVENT_NEXT(event, left))
            m_unanswered[count++] = event->fd;
        left = long(length);
        size_t index = 0;
        for (auto *event = reinterpret_cast<const fanotify_event_metadata *>(events);
             FAN_EVENT_OK(event, left) && index < count; event = FAN_EVENT_NEXT(event, left), ++index) {
            if (!answerEvent(*event, m_unanswered[index]))
                return false;
            ++m_progress;
        }
        m_handling = false;
        return true;
    }

    bool answerEvent(const fanotify_event_metadata &event, std::atomic<int> &slot)
    {
        if (event.mask & FAN_Q_OVERFLOW) {
            countDrop();
            return true;
        }
        const int file = event.fd;
        if (file < 0)
            return true;
        char path[kMostPathBytes + 1];
        ssize_t pathLength = -1;
        if (!m_stallName.isEmpty()) {
            pathLength = descriptorPath(m_proc.get(), file, path, sizeof(path));
            if (pathLength >= 0 && isStallName(path, size_t(pathLength)))
                return false;
        }
        if (!(event.mask & FAN_OPEN_EXEC_PERM)) {
            slot = -1;
            ::close(file);
            return true;
        }
        ThreadStatus status;
        if (!readThreadStatus(m_proc.get(), event.pid, status) || status.uid != long(m_uid)) {
            allow(file, slot);
            ::close(file);
            return true;
        }
        const int handle = openProcessHandle(status.process);
        if (pathLength < 0)
            pathLength = descriptorPath(m_proc.get(), file, path, sizeof(path));
        allow(file, slot);
        const RecordHeader header{qint32(event.pid),
                                  qint32(status.process),
                                  qint32(status.parent),
                                  quint32(status.uid),
                                  file,
                                  handle,
                                  pathLength < 0 ? kPathUnknown : quint16(pathLength)};
        char record[PIPE_BUF];
        std::memcpy(record, &header, sizeof(header));
        const size_t pathBytes = pathLength < 0 ? 0 : size_t(pathLength);
        std::memcpy(record + sizeof(header), path, pathBytes);
        if (::write(m_recordsOut.get(), record, sizeof(header) + pathBytes) !=
            ssize_t(sizeof(header) + pathBytes)) {
            ::close(file);
            if (handle >= 0)
                ::close(handle);
            countDrop();
        }
        return true;
    }

    bool isStallName(const char *path, size_t length) const
    {
        const size_t name = size_t(m_stallName.size());
        return length > name && path[length - name - 1] == '/' &&
               std::memcmp(path + length - name, m_stallName.constData(), name) == 0;
    }

    void allow(int file, std::atomic<int> &slot)
    {
        respond(m_group.get(), file, FAN_ALLOW);
        slot = -1;
    }

    void countDrop()
    {
        ++m_drops;
        signal(m_news.get());
    }

    static void signal(int eventFd)
    {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(eventFd, &one, sizeof(one));
    }

    // The answering has stopped: it waits for the end, then lets go of what it still held.
    void awaitEnd()
    {
        pollfd wake{m_wake.get(), POLLIN, 0};
        while (::poll(&wake, 1, -1) <= 0) {
        }
        for (std::atomic<int> &slot : m_unanswered) {
            const int file = slot.exchange(-1);
            if (file < 0)
                continue;
            respond(m_group.get(), file, FAN_ALLOW);
            ::close(file);
        }
    }

    // Runs on the watch's thread.
    void watch()
    {
        quint64 seen = m_progress;
        qint64 stillSince = steadyMs();
        pollfd wake{m_wake.get(), POLLIN, 0};
        for (;;) {
            if (::poll(&wake, 1, kHoldWatchTickMs) > 0)
                return;
            const quint64 progress = m_progress;
            const qint64 now = steadyMs();
            if (progress != seen || !startsWait()) {
                seen = progress;
                stillSince = now;
                continue;
            }
            if (now - stillSince < ExecHold::kStallBoundMs)
                continue;
            release();
            m_stalled = true;
            signal(m_news.get());
            return;
        }
    }

    bool startsWait() const
    {
        if (m_handling)
            return true;
        pollfd group{m_group.get(), POLLIN, 0};
        return ::poll(&group, 1, 0) > 0 && (group.revents & POLLIN);
    }

    // Lets every start go and the group with it. Its number becomes /dev/null's at once, so that
    // what the answering thread or the marking still does reaches nothing; then, through a
    // descriptor of its own, the marks go, every start that waits is allowed, and so is each the
    // answering thread read and left unanswered. A child of this process that holds a copy of the
    // group while its own exec waits then goes on too, and the last copy's end lets the kernel
    // allow whatever came meanwhile.
    void release()
    {
        m_released = true;
        const int group = ::fcntl(m_group.get(), F_DUPFD_CLOEXEC, 0);
        ::dup3(m_null.get(), m_group.get(), O_CLOEXEC);
        if (group < 0)
            return;
        flushMarks(group);
        ::fcntl(group, F_SETFL, ::fcntl(group, F_GETFL) | O_NONBLOCK);
        alignas(fanotify_event_metadata) char events[kEventBufferBytes];
        ssize_t length = 0;
        while ((length = ::read(group, events, sizeof(events))) > 0) {
            auto left = long(length);
            for (auto *event = reinterpret_cast<const fanotify_event_metadata *>(events);
                 FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
                if (event->fd < 0)
                    continue;
                if (event->mask & FAN_OPEN_EXEC_PERM)
                    respond(group, event->fd, FAN_ALLOW);
                ::close(event->fd);
            }
        }
        for (const std::atomic<int> &slot : m_unanswered) {
            const int file = slot;
            if (file >= 0)
                respond(group, file, FAN_ALLOW);
        }
        ::close(group);
    }

    // The owner's thread from here on.

    void newsArrived()
    {
        quint64 count = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_news.get(), &count, sizeof(count));
        readRecords(true, true);
        if (!m_stalled || m_stallTold)
            return;
        m_stallTold = true;
        m_marked = false;
        m_mountsNotifier.reset();
        if (m_handlers.stalled) {
            m_handlers.stalled(QStringLiteral("the check of program starts stood still for %1 s while starts "
                                              "waited for it")
                                   .arg(ExecHold::kStallBoundMs / 1000));
        }
    }

    // Takes in what the pipe holds: one read, or (all) until it is empty; each record to the
    // handler when deliver, then the starts dropped before the last of them, else its
    // descriptors closed.
    void readRecords(bool deliver, bool all)
    {
        do {
            const qsizetype held = m_partial.size();
            m_partial.resize(held + kRecordReadBytes);
            const ssize_t count =
                ::read(m_recordsIn.get(), m_partial.data() + held, size_t(kRecordReadBytes));
            m_partial.resize(held + std::max<ssize_t>(count, 0));
            if (count <= 0)
                break;
            takeRecords(deliver);
        } while (all);
        if (!deliver)
            return;
        if (const quint64 drops = m_drops.exchange(0); drops > 0 && m_handlers.dropped)
            m_handlers.dropped(drops);
    }

    // Takes the whole records out of what the pipe gave before any goes to the handler, which
    // may turn the event loop.
    void takeRecords(bool deliver)
    {
        std::vector<ExecHold::Record> records;
        qsizetype at = 0;
        while (m_partial.size() - at >= qsizetype(sizeof(RecordHeader))) {
            RecordHeader header;
            std::memcpy(&header, m_partial.constData() + at, sizeof(header));
            const qsizetype pathBytes = header.pathBytes == kPathUnknown ? 0 : header.pathBytes;
            if (m_partial.size() - at < qsizetype(sizeof(header)) + pathBytes)
                break;
            ExecHold::Record &record = records.emplace_back();
            record.file.reset(header.file);
            record.handle.reset(header.handle);
            record.thread = header.thread;
            record.process = header.process;
            record.parent = header.parent;
            record.uid = header.uid;
            const char *path = m_partial.constData() + at + sizeof(header);
            if (deliver)
                complete(record,
                         header.pathBytes == kPathUnknown ? QByteArray() : QByteArray(path, pathBytes));
            at += qsizetype(sizeof(header)) + pathBytes;
        }
        m_partial.remove(0, at);
        if (!deliver || !m_handlers.record || records.empty())
            return;
        if (m_handlers.recordsCame)
            m_handlers.recordsCame();
        for (ExecHold::Record &record : records)
            m_handlers.record(record);
    }

    // The file's identity, and its path where the record could not carry it.
    void complete(ExecHold::Record &record, QByteArray path) const
    {
        if (path.isNull()) {
            QByteArray buffer(PATH_MAX + kDeletedFileMark.size() + 1, Qt::Uninitialized);
            const ssize_t length =
                descriptorPath(m_proc.get(), record.file.get(), buffer.data(), size_t(buffer.size()));
            path = length < 0 ? QByteArray("") : buffer.left(length);
        }
        struct stat st {};
        if (::fstat(record.file.get(), &st) == 0) {
            record.device = st.st_dev;
            record.inode = st.st_ino;
        }
        record.deleted = st.st_nlink == 0 && path.endsWith(kDeletedFileMark);
        if (record.deleted)
            path.chop(kDeletedFileMark.size());
        record.path = QFile::decodeName(path);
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

    // Whether a mount is one whose starts are held.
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
        if (!m_marked || m_released)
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
        // or taken its place meanwhile; a test's hold marks nothing but a tmpfs.
        const UniqueDescriptor point(
            ::open(QFile::encodeName(mount.mountPoint).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct statx st {};
        struct statfs kind {};
        if (!point.isOpen() || ::statx(point.get(), "", AT_EMPTY_PATH, STATX_MNT_ID, &st) != 0 ||
            !(st.stx_mask & STATX_MNT_ID) || st.stx_mnt_id != quint64(mount.id))
            return;
        if (!m_testFolder.isEmpty() && (::fstatfs(point.get(), &kind) != 0 || kind.f_type != TMPFS_MAGIC))
            return;
        if (::fanotify_mark(m_group.get(), FAN_MARK_ADD | FAN_MARK_FILESYSTEM, FAN_OPEN_EXEC_PERM,
                            point.get(), ".") == 0) {
            m_markedDevices.insert(mount.device);
        } else if (::fanotify_mark(m_group.get(), FAN_MARK_ADD | FAN_MARK_MOUNT, FAN_OPEN_EXEC_PERM,
                                   point.get(), ".") == 0) {
            m_markedMounts.insert(mount.id);
        }
    }

    UniqueDescriptor m_group;
    UniqueDescriptor m_proc;
    UniqueDescriptor m_null;
    UniqueDescriptor m_mountInfo;
    UniqueDescriptor m_wake; // the threads' end
    UniqueDescriptor m_news; // a loss or the stall, for the owner's thread
    UniqueDescriptor m_recordsIn;
    UniqueDescriptor m_recordsOut;
    std::unique_ptr<QSocketNotifier> m_recordsNotifier;
    std::unique_ptr<QSocketNotifier> m_newsNotifier;
    std::unique_ptr<QSocketNotifier> m_mountsNotifier;
    QByteArray m_partial; // what the pipe gave of records not yet taken
    QSet<quint64> m_markedDevices;
    QSet<int> m_markedMounts;
    bool m_stallTold = false;

    // Shared by the threads.
    std::atomic<quint64> m_progress{0};  // events answered
    std::atomic<bool> m_handling{false}; // the answering thread works on events it read
    std::atomic<quint64> m_drops{0};
    std::atomic<bool> m_released{false};
    std::atomic<bool> m_stalled{false};
    // The event descriptors the answering thread read and has not answered yet (-1: none).
    std::array<std::atomic<int>, kMostEventsAtOnce> m_unanswered;
    std::thread m_answerer;
    std::thread m_watch;
};

ExecHold::ExecHold(uint uid, Handlers handlers, Options options)
    : d(std::make_unique<ExecHoldPrivate>(uid, std::move(handlers), std::move(options)))
{
}

ExecHold::~ExecHold() = default;

bool ExecHold::isOpen() const
{
    return d->isOpen();
}

QString ExecHold::failure() const
{
    return d->m_failure;
}

void ExecHold::setMarked(bool marked)
{
    d->setMarked(marked);
}

bool ExecHold::isMarked() const
{
    return d->m_marked;
}

} // namespace zuno::platform
