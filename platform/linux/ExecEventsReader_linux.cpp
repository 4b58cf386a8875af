#include "platform/linux/ExecEventsReader.h"

#include "platform/linux/ErrnoText.h"
#include "platform/linux/ExecEventsMounts.h"
#include "platform/linux/HeldProcesses.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuno::platform {

namespace {

// The least an event of each group takes: the metadata and the pidfd's record, and for the group
// that names files by handle the records of the file and of its folder (handles and name at
// least empty); so that a read of n times this many bytes takes at most n events.
constexpr size_t kHeldEventBytes = sizeof(fanotify_event_metadata) + sizeof(fanotify_event_info_pidfd);
constexpr size_t kLeastNamedEventBytes =
    kHeldEventBytes + 2 * (sizeof(fanotify_event_info_fid) + sizeof(file_handle));
constexpr int kMostEventsAtOnce = 64;
// Descriptors left for the rest of the process whatever the reader takes.
constexpr long kReservedDescriptors = 256;
// How long the reader lets starts gather after a read that took all there was.
constexpr int kGatherMs = 5;
// How long the count of descriptors in use is taken as read, and how long the reader waits for
// room before it takes one event all the same.
constexpr auto kInUseKept = std::chrono::milliseconds(100);
constexpr int kShortOfRoomWaitMs = 100;
// How long the reader pauses after a failure, and after how many failures in a row it ends.
constexpr int kRestartPauseMs = 100;
constexpr int kMostFailuresInARow = 5;

const QByteArray kDeletedFileMark = " (deleted)";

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

// The path of the open file fd without the kernel's mark of a file that is gone; null when it
// cannot be read. gone: whether the mark was there.
QByteArray descriptorPath(int fd, bool *gone = nullptr)
{
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    QByteArray path(PATH_MAX + kDeletedFileMark.size() + 1, Qt::Uninitialized);
    const ssize_t length = ::readlink(link.constData(), path.data(), size_t(path.size()));
    if (length <= 0 || length >= path.size())
        return {};
    path.truncate(length);
    const bool marked = path.endsWith(kDeletedFileMark);
    if (marked)
        path.chop(kDeletedFileMark.size());
    if (gone)
        *gone = marked;
    return path;
}

// Whether the file starts as a script does: the kernel starts its interpreter next.
bool startsAsScript(int fd)
{
    char start[2];
    return ::pread(fd, start, sizeof(start), 0) == 2 && start[0] == '#' && start[1] == '!';
}

// What an event's records say: the pidfd (or why there is none), the file's handle, and its
// folder's handle with the file's name.
struct EventRecords {
    bool hasPidfd = false;
    int pidfd = FAN_NOPIDFD;
    ExecEvents::FileHandle file;
    ExecEvents::FileHandle folder;
    QByteArray name;
};

// A handle record (fanotify_event_info_fid) of length bytes; name: what follows its handle.
ExecEvents::FileHandle handleIn(const char *info, size_t length, QByteArray *name)
{
    constexpr size_t fixed = sizeof(fanotify_event_info_fid) + sizeof(file_handle);
    if (length < fixed)
        return {};
    quint32 fileSystem[2];
    file_handle head{};
    std::memcpy(fileSystem, info + offsetof(fanotify_event_info_fid, fsid), sizeof(fileSystem));
    std::memcpy(&head, info + sizeof(fanotify_event_info_fid), sizeof(head));
    if (head.handle_bytes > length - fixed)
        return {};
    const char *bytes = info + fixed;
    if (name) {
        const char *start = bytes + head.handle_bytes;
        *name = QByteArray(start, int(::strnlen(start, length - fixed - head.handle_bytes)));
    }
    return {quint64(fileSystem[0]) | quint64(fileSystem[1]) << 32, head.handle_type,
            QByteArray(bytes, int(head.handle_bytes))};
}

EventRecords recordsOf(const fanotify_event_metadata &event)
{
    EventRecords records;
    const char *base = reinterpret_cast<const char *>(&event);
    for (size_t at = event.metadata_len; at + sizeof(fanotify_event_info_header) <= event.event_len;) {
        fanotify_event_info_header header;
        std::memcpy(&header, base + at, sizeof(header));
        if (header.len < sizeof(header) || at + header.len > event.event_len)
            break;
        if (header.info_type == FAN_EVENT_INFO_TYPE_PIDFD &&
            header.len >= sizeof(fanotify_event_info_pidfd)) {
            fanotify_event_info_pidfd info;
            std::memcpy(&info, base + at, sizeof(info));
            records.hasPidfd = true;
            records.pidfd = info.pidfd;
        } else if (header.info_type == FAN_EVENT_INFO_TYPE_FID) {
            records.file = handleIn(base + at, header.len, nullptr);
        } else if (header.info_type == FAN_EVENT_INFO_TYPE_DFID_NAME) {
            records.folder = handleIn(base + at, header.len, &records.name);
        }
        at += header.len;
    }
    return records;
}

// The descriptors this process has open, the one that lists them among them.
long openDescriptors()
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

} // namespace

ExecEventsReader::ExecEventsReader(Sources sources)
    : m_sources(std::move(sources)), m_starters(m_sources.uid, m_sources.proc),
      m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), m_ready(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_room(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

ExecEventsReader::~ExecEventsReader()
{
    if (m_thread.joinable()) {
        notifyEventFd(m_wake.get());
        m_thread.join();
    }
}

bool ExecEventsReader::isOpen() const
{
    return m_wake.isOpen() && m_ready.isOpen() && m_room.isOpen();
}

void ExecEventsReader::start()
{
    m_thread = std::thread([this] { run(); });
}

std::vector<ExecEvents::Record> ExecEventsReader::takeRecords()
{
    drainEventFd(m_ready.get());
    std::vector<ExecEvents::Record> records;
    {
        const std::lock_guard lock(m_mutex);
        records.swap(m_queue);
        m_queued = 0;
    }
    notifyEventFd(m_room.get());
    return records;
}

ExecEvents::Losses ExecEventsReader::takeLosses()
{
    ExecEvents::Losses losses;
    losses.overflowed = m_overflowed.exchange(false);
    losses.lost = m_lost.exchange(0);
    losses.unattributed = m_unattributed.exchange(0);
    const std::lock_guard lock(m_mutex);
    losses.failure = std::exchange(m_failure, QString());
    losses.ended = std::exchange(m_ended, false);
    return losses;
}

// The reader's thread from here on.

void ExecEventsReader::run()
{
    int failuresInARow = 0;
    for (;;) {
        std::optional<QString> failure;
        try {
            if (readUntilEnd(failuresInARow))
                return;
            failure = QStringLiteral("poll: %1").arg(errnoText(errno));
        } catch (const std::exception &error) {
            failure = QStringLiteral("an exception: %1").arg(QString::fromLocal8Bit(error.what()));
        } catch (...) {
            failure = QStringLiteral("an exception");
        }
        const bool ending = ++failuresInARow >= kMostFailuresInARow;
        failed(*failure, ending);
        if (ending || waitForEnd(kRestartPauseMs))
            return;
    }
}

// Reads until the owner ends the reader (true) or a poll fails (false, errno set).
bool ExecEventsReader::readUntilEnd(int &failuresInARow)
{
    std::vector<char> buffer(kMostEventsAtOnce * kLeastNamedEventBytes);
    pollfd ready[3] = {
        {m_wake.get(), POLLIN, 0}, {m_sources.group, POLLIN, 0}, {m_sources.heldGroup, POLLIN, 0}};
    Kind last = Kind::Held;
    for (;;) {
        if (m_sources.turn)
            m_sources.turn();
        const Room room = roomForEvents();
        if (room.events == 0) {
            // Without room the reader waits for the owner to take records in, or for descriptors
            // to come free; the events wait in the kernel's queue meanwhile.
            pollfd waiting[2] = {ready[0], {m_room.get(), POLLIN, 0}};
            if (::poll(waiting, 2, kShortOfRoomWaitMs) < 0 && errno != EINTR)
                return false;
            if (waiting[0].revents != 0)
                return true;
            drainEventFd(m_room.get());
            continue;
        }
        if (::poll(ready, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (ready[0].revents != 0)
            return true;
        // One group a turn; the other first when both have events.
        const bool named = ready[1].revents & POLLIN;
        const bool held = ready[2].revents & POLLIN;
        if (!named && !held)
            continue;
        const Kind kind = named && (!held || last == Kind::Held) ? Kind::Named : Kind::Held;
        last = kind;
        const int perEvent = kind == Kind::Held ? 2 : 1;
        const int asked = room.forced ? 1 : std::clamp(room.events / perEvent, 1, kMostEventsAtOnce);
        const ssize_t length = readEvents(kind == Kind::Named ? m_sources.group : m_sources.heldGroup, kind,
                                          buffer.data(), buffer.size(), asked);
        const quint64 readAt = ExecEventsStarters::ticksSinceBoot();
        if (length < 0) {
            // The first event could not be given (no memory for it; a file the kernel could not
            // open for the descriptor group): it is gone.
            if (errno != EAGAIN && errno != EINTR)
                ++m_lost;
            continue;
        }
        failuresInARow = 0;
        const int events = takeEvents(buffer.data(), size_t(length), kind, readAt);
        m_takenSinceInUse += long(events) * perEvent;
        // Each start that finds the reader waiting wakes it, and the starter pays for that: after
        // a read that took all there was, the reader lets a few milliseconds' starts gather
        // before it waits again.
        const bool tookAll = events < asked;
        if (tookAll && ::poll(ready, 1, kGatherMs) > 0)
            return true;
    }
}

// Room for events at one read: descriptors to spare (one each for the group that names files by
// handle, two for the descriptor group's) while the queue has room; one event all the same once
// descriptors were short for a while and the owner took every record in.
ExecEventsReader::Room ExecEventsReader::roomForEvents()
{
    const int queueRoom = ExecEvents::kMostQueued - m_queued;
    if (queueRoom <= 0)
        return {};
    rlimit limit{};
    const long most =
        ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? long(std::min<rlim_t>(limit.rlim_cur, LONG_MAX / 4)) : 0;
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
        m_takenSinceInUse = 0;
    }
    const long spare = std::min<long>(most - m_inUse - reserve - m_takenSinceInUse, queueRoom);
    if (spare >= 2) {
        m_shortSince.reset();
        return {int(std::min<long>(spare, 2 * kMostEventsAtOnce)), false};
    }
    if (!m_shortSince)
        m_shortSince = now;
    if (now - *m_shortSince < std::chrono::milliseconds(kShortOfRoomWaitMs) || m_queued != 0)
        return {};
    return {1, true};
}

// The size of this process's table of descriptors, which no descriptor number reaches.
long ExecEventsReader::descriptorTableSize() const
{
    char text[4096];
    const long size =
        readProcessStatus(m_sources.proc, "self", text) ? processStatusValue(text, "\nFDSize:") : -1;
    return size < 0 ? LONG_MAX / 4 : size;
}

// At most events events of group into buffer: a read of as many times the least an event takes;
// an event longer than that is read alone, in a read just long enough for it.
ssize_t ExecEventsReader::readEvents(int group, Kind kind, char *buffer, size_t size, int events)
{
    const size_t least = kind == Kind::Named ? kLeastNamedEventBytes : kHeldEventBytes;
    for (size_t asked = std::min(size, least * size_t(events));; asked = std::min(size, asked + least)) {
        const ssize_t length = ::read(group, buffer, asked);
        if (length >= 0 || errno != EINVAL || asked == size)
            return length;
    }
}

int ExecEventsReader::takeEvents(const char *buffer, size_t length, Kind kind, quint64 readAt)
{
    std::vector<ExecEvents::Record> records;
    int events = 0;
    // The kernel aligns the events of a group that names files by handle to 4 bytes only (a handle
    // and a name are as long as they are): each is read from a copy that its 8-byte fields suit.
    std::vector<quint64> aligned;
    for (size_t at = 0; length - at >= FAN_EVENT_METADATA_LEN;) {
        fanotify_event_metadata header;
        std::memcpy(&header, buffer + at, sizeof(header));
        if (header.event_len < FAN_EVENT_METADATA_LEN || header.event_len > length - at)
            break;
        aligned.resize((header.event_len + sizeof(quint64) - 1) / sizeof(quint64));
        std::memcpy(aligned.data(), buffer + at, header.event_len);
        at += header.event_len;
        const auto &event = *reinterpret_cast<const fanotify_event_metadata *>(aligned.data());
        ++events;
        if (event.mask & FAN_Q_OVERFLOW) {
            m_overflowed = true;
            continue;
        }
        ExecEvents::Record record;
        if (examine(event, kind, readAt, record))
            records.push_back(std::move(record));
    }
    if (!records.empty()) {
        const std::lock_guard lock(m_mutex);
        for (ExecEvents::Record &record : records)
            m_queue.push_back(std::move(record));
        m_queued = int(m_queue.size());
    }
    if (!records.empty() || m_overflowed || m_lost != 0 || m_unattributed != 0)
        notifyEventFd(m_ready.get());
    return events;
}

// Whether an event is a start of the user's, filling record: other users' starts and those whose
// process had ended are let go before the file is looked at.
bool ExecEventsReader::examine(const fanotify_event_metadata &event, Kind kind, quint64 readAt,
                               ExecEvents::Record &record)
{
    const EventRecords records = recordsOf(event);
    const UniqueDescriptor file(kind == Kind::Held ? event.fd : -1);
    UniqueDescriptor handle(records.hasPidfd ? records.pidfd : -1);
    if (!(event.mask & FAN_OPEN_EXEC))
        return false;
    if (kind == Kind::Held && !file.isOpen()) {
        ++m_lost;
        return false;
    }
    record.process = event.pid;
    std::optional<bool> described;
    if (!handle.isOpen()) {
        const bool ended =
            !records.hasPidfd || records.pidfd == (m_sources.reportsErrors ? -ESRCH : int(FAN_NOPIDFD));
        if (ended) {
            ++m_unattributed;
            // What it started may run on in a child it forked: the file goes to the owner.
            record = {};
            record.ended = true;
            return describeEnded(record, records.file, records.folder, records.name, file.get());
        }
        // The kernel could not make the pidfd (no descriptor to spare): the process is looked
        // for by its pid.
        described = describe(record, records.file, records.folder, records.name, file.get());
        if (*described)
            handle = m_starters.handleByPid(record.process, record.device, record.inode, readAt);
        if (!handle.isOpen()) {
            ++m_lost;
            return false;
        }
    }
    if (!m_starters.readOwner(record, handle.get())) {
        ++m_unattributed;
        return false;
    }
    if (record.uid != m_sources.uid)
        return false;
    if (!described)
        described = describe(record, records.file, records.folder, records.name, file.get());
    // A file that cannot be opened any more is gone, and its process no longer runs it; one that
    // still does could not be examined.
    if (!*described && (record.path.isEmpty() || signalThroughHandle(handle.get(), 0))) {
        ++m_lost;
        return false;
    }
    record.handle = std::move(handle);
    return true;
}

// The started file's identity, path as it was started and first bytes, from the descriptor the
// kernel gave (fd), else opened by its handle for this moment; false when the file could not be
// opened (its folder may still give its path).
bool ExecEventsReader::describe(ExecEvents::Record &record, const ExecEvents::FileHandle &file,
                                const ExecEvents::FileHandle &folderHandle, const QByteArray &name,
                                int fd) const
{
    UniqueDescriptor opened;
    QByteArray path;
    bool gone = false;
    if (fd >= 0) {
        record.file = fileHandleOf(fd);
        path = descriptorPath(fd, &gone);
    } else {
        record.file = file;
        // One mount's descriptor for both: a folder lies on its file's file system.
        const UniqueDescriptor mount = m_sources.mounts->mountOf(file.fileSystem);
        opened = ExecEventsMounts::open(mount.get(), file, O_RDONLY | O_NOCTTY | O_NONBLOCK);
        fd = opened.get();
        // The file's own path while it ends in the name it was started by; else (renamed since,
        // gone, or opened apart from its folder) that name in its folder as that is named now.
        if (fd >= 0)
            path = descriptorPath(fd, &gone);
        if (name.isEmpty() || !path.endsWith('/' + name)) {
            const UniqueDescriptor folder =
                folderHandle.fileSystem == file.fileSystem
                    ? ExecEventsMounts::open(mount.get(), folderHandle, O_PATH | O_DIRECTORY)
                    : m_sources.mounts->open(folderHandle, O_PATH | O_DIRECTORY);
            const QByteArray folderPath = folder.isOpen() ? descriptorPath(folder.get()) : QByteArray();
            if (!folderPath.isEmpty() && !name.isEmpty())
                path = (folderPath == "/" ? QByteArray() : folderPath) + '/' + name;
            struct stat st {};
            if (fd < 0 && folder.isOpen() && ::fstat(folder.get(), &st) == 0)
                record.device = st.st_dev;
        }
    }
    record.path = QFile::decodeName(path);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        record.deleted = true;
        return false;
    }
    record.device = st.st_dev;
    record.inode = st.st_ino;
    record.deleted = st.st_nlink == 0 && (opened.isOpen() || gone);
    record.script = startsAsScript(fd);
    return true;
}

// The file a start whose process had ended ran, as describe gives it; from the files of the last
// such starts where it is one of them. False when it could not be described, or is a script.
bool ExecEventsReader::describeEnded(ExecEvents::Record &record, const ExecEvents::FileHandle &file,
                                     const ExecEvents::FileHandle &folder, const QByteArray &name, int fd)
{
    constexpr qsizetype kMostKept = 256;
    QByteArray key;
    struct stat st {};
    if (fd >= 0) {
        if (::fstat(fd, &st) != 0)
            return false;
        key = "i" + QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino));
    } else {
        if (file.isEmpty())
            return false;
        key = "h" + QByteArray::number(file.fileSystem) + ':' + QByteArray::number(file.type) + ':' +
              file.bytes;
    }
    EndedFile known;
    if (const auto found = m_endedFiles.constFind(key); found != m_endedFiles.cend()) {
        known = *found;
    } else {
        if (!describe(record, file, folder, name, fd))
            return false;
        known = {record.path, record.device, record.inode, record.script};
        if (m_endedFiles.size() >= kMostKept)
            m_endedFiles.clear();
        m_endedFiles.insert(key, known);
    }
    record.path = known.path;
    record.device = known.device;
    record.inode = known.inode;
    record.script = known.script;
    return !known.script;
}

bool ExecEventsReader::waitForEnd(int milliseconds) const
{
    pollfd end{m_wake.get(), POLLIN, 0};
    return ::poll(&end, 1, milliseconds) > 0;
}

void ExecEventsReader::failed(const QString &why, bool ending)
{
    {
        const std::lock_guard lock(m_mutex);
        m_failure = why;
        m_ended = ending;
    }
    notifyEventFd(m_ready.get());
}

} // namespace zuno::platform
