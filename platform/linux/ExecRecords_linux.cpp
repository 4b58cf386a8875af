#include "platform/linux/ExecRecords.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <linux/perf_event.h>
#include <sys/epoll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zuno::platform {

namespace {

// Each processor's ring: a program started takes about 500 bytes (a fork, an exec, its program,
// the loader and each library mapped, an exit), so it holds some 250 programs' records; it wakes
// its reader each time three quarters of it have been written. The pages are the kernel's, locked
// (no part of the reader's resident set).
constexpr size_t kDataPages = 32;
// A record is copied out when it wraps around a ring's end: no record is longer than a path
// and its fields.
constexpr size_t kMostRecordBytes = 8192;

const QByteArray DeletedFileMark = " (deleted)";
// The kernel's name of anonymous memory made executable.
const QByteArray AnonymousMemory = "//anon";

// What follows every record (sample_id_all with the time).
struct RecordTrailer {
    quint64 timeNs;
};

// The fields at the start of a PERF_RECORD_COMM and a PERF_RECORD_MMAP.
struct RecordStart {
    perf_event_header header;
    quint32 pid;
    quint32 tid;
};
constexpr size_t kMappingPathOffset = sizeof(RecordStart) + 3 * sizeof(quint64); // addr, len, pgoff

int openRing(int cpu, size_t dataBytes)
{
    perf_event_attr attr{};
    attr.size = sizeof(attr);
    // Counts nothing: it is there for the records of the execs and the mappings.
    attr.type = PERF_TYPE_SOFTWARE;
    attr.config = PERF_COUNT_SW_DUMMY;
    attr.comm = 1;
    attr.comm_exec = 1;
    attr.mmap = 1;
    attr.sample_id_all = 1;
    attr.sample_type = PERF_SAMPLE_TIME;
    // The process connector stamps its events with the monotonic clock.
    attr.use_clockid = 1;
    attr.clockid = CLOCK_MONOTONIC;
    attr.watermark = 1;
    attr.wakeup_watermark = quint32(dataBytes / 4 * 3);
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    return int(::syscall(SYS_perf_event_open, &attr, -1, cpu, -1, PERF_FLAG_FD_CLOEXEC));
}

} // namespace

ExecRecords::ExecRecords()
{
    const long page = ::sysconf(_SC_PAGESIZE);
    const long cpus = ::sysconf(_SC_NPROCESSORS_CONF);
    if (page <= 0 || cpus <= 0)
        return;
    m_mappedBytes = size_t(page) * (1 + kDataPages);
    const int set = ::epoll_create1(EPOLL_CLOEXEC);
    if (set < 0) {
        m_failure = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    bool complete = true;
    for (int cpu = 0; cpu < cpus && complete; ++cpu) {
        Ring ring;
        ring.processor = cpu;
        ring.fd = openRing(cpu, size_t(page) * kDataPages);
        if (ring.fd < 0) {
            // A processor that is offline runs nothing to record.
            complete = errno == ENODEV;
        } else {
            void *base = ::mmap(nullptr, m_mappedBytes, PROT_READ | PROT_WRITE, MAP_SHARED, ring.fd, 0);
            epoll_event wanted{};
            wanted.events = EPOLLIN;
            wanted.data.fd = ring.fd;
            if (base != MAP_FAILED)
                ring.base = static_cast<char *>(base);
            m_rings.push_back(ring);
            complete = ring.base && ::epoll_ctl(set, EPOLL_CTL_ADD, ring.fd, &wanted) == 0;
        }
        if (!complete)
            m_failure = QString::fromLocal8Bit(std::strerror(errno));
    }
    if (complete && !m_rings.empty()) {
        m_descriptor = set;
        return;
    }
    if (m_failure.isEmpty())
        m_failure = QStringLiteral("no processor to record");
    ::close(set);
    closeRings();
}

ExecRecords::~ExecRecords()
{
    closeRings();
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

void ExecRecords::closeRings()
{
    for (const Ring &ring : m_rings) {
        if (ring.base)
            ::munmap(ring.base, m_mappedBytes);
        ::close(ring.fd);
    }
    m_rings.clear();
}

std::vector<ExecRecords::Loss> ExecRecords::drain()
{
    m_drained.clear();
    m_drainedPaths.clear();
    std::vector<Loss> lost;
    for (const Ring &ring : m_rings) {
        if (const quint64 records = readRing(ring))
            lost.push_back({ring.processor, records});
    }
    if (m_drained.empty())
        return lost;
    // The rings of two processors hold one process's records when it moved between them.
    std::sort(m_drained.begin(), m_drained.end());
    const auto kept = std::ptrdiff_t(m_records.size());
    // Of a process's mappings only the first after an exec can name its program, and the first
    // of the drain (its exec may have been read at the drain before): the libraries are not kept.
    for (size_t i = 0; i < m_drained.size(); ++i) {
        const Record &record = m_drained[i].record;
        const Record *before =
            i > 0 && m_drained[i - 1].record.pid == record.pid ? &m_drained[i - 1].record : nullptr;
        if (record.kind == Record::Kind::Exec) {
            m_records.push_back(record);
        } else if (!before || before->kind == Record::Kind::Exec) {
            const QByteArray path(m_drainedPaths.constData() + record.path, m_drained[i].pathLength);
            m_records.push_back({record.pid, record.atNs, Record::Kind::Mapping, pathIndex(path)});
        }
    }
    std::inplace_merge(m_records.begin(), m_records.begin() + kept, m_records.end());
    return lost;
}

quint64 ExecRecords::readRing(const Ring &ring)
{
    quint64 lost = 0;
    auto *meta = reinterpret_cast<perf_event_mmap_page *>(ring.base);
    const quint64 head = __atomic_load_n(&meta->data_head, __ATOMIC_ACQUIRE);
    quint64 tail = meta->data_tail;
    const char *data = ring.base + meta->data_offset;
    const quint64 size = meta->data_size;
    alignas(8) char copy[kMostRecordBytes];
    while (tail < head) {
        const quint64 at = tail % size;
        // Records are 8-byte aligned in a ring of whole pages: a header never wraps.
        const auto *header = reinterpret_cast<const perf_event_header *>(data + at);
        const quint64 length = header->size;
        if (length < sizeof(perf_event_header) || length > head - tail)
            break;
        tail += length;
        if (length < sizeof(RecordStart) + sizeof(RecordTrailer) || length > sizeof(copy))
            continue;
        const char *record = data + at;
        if (at + length > size) {
            memcpy(copy, data + at, size - at);
            memcpy(copy + (size - at), data, length - (size - at));
            record = copy;
        }
        RecordStart start;
        RecordTrailer trailer;
        memcpy(&start, record, sizeof(start));
        memcpy(&trailer, record + length - sizeof(trailer), sizeof(trailer));
        if (start.header.type == PERF_RECORD_LOST) {
            // The id of the event, then the count of records dropped.
            quint64 count = 0;
            if (length >= sizeof(perf_event_header) + 2 * sizeof(quint64) + sizeof(trailer))
                memcpy(&count, record + sizeof(perf_event_header) + sizeof(quint64), sizeof(count));
            lost += count;
        } else if (start.header.type == PERF_RECORD_COMM &&
                   (start.header.misc & PERF_RECORD_MISC_COMM_EXEC)) {
            m_drained.push_back({{qint64(start.pid), trailer.timeNs, Record::Kind::Exec}, 0});
        } else if (start.header.type == PERF_RECORD_MMAP && start.pid == start.tid &&
                   length > kMappingPathOffset + sizeof(trailer) + 1 && record[kMappingPathOffset] == '/') {
            // An exec maps its program on the thread that becomes the process's only one; what
            // other threads map comes later, and is never a program. Nor is anonymous memory made
            // executable (AnonymousMemory, a compiler's at run time). The kernel's other names
            // that start with "//" stand for a file whose path it could not give: kept as an
            // unknown program (length 0), so that the loader mapped next is not taken for it.
            const char *path = record + kMappingPathOffset;
            const size_t room = length - kMappingPathOffset - sizeof(trailer);
            const auto pathLength = quint32(strnlen(path, room));
            const bool named = path[1] != '/';
            if (!named && QByteArray::fromRawData(path, pathLength) == AnonymousMemory)
                continue;
            m_drained.push_back(
                {{qint64(start.pid), trailer.timeNs, Record::Kind::Mapping, quint32(m_drainedPaths.size())},
                 named ? pathLength : 0});
            if (named)
                m_drainedPaths.append(path, pathLength);
        }
    }
    __atomic_store_n(&meta->data_tail, tail, __ATOMIC_RELEASE);
    return lost;
}

quint32 ExecRecords::pathIndex(const QByteArray &path)
{
    const auto found = m_pathIndex.constFind(path);
    if (found != m_pathIndex.cend())
        return *found;
    const auto index = quint32(m_paths.size());
    m_paths.append(path);
    m_pathIndex.insert(path, index);
    return index;
}

std::optional<ExecRecords::Program> ExecRecords::programOf(qint64 pid, quint64 sinceNs, quint64 atNs) const
{
    const auto byPid = [](const Record &a, const Record &b) { return a.pid < b.pid; };
    const auto [from, to] =
        std::equal_range(m_records.cbegin(), m_records.cend(), Record{pid, 0, Record::Kind::Exec}, byPid);
    auto exec = to;
    for (auto it = from; it != to && it->atNs <= atNs; ++it) {
        if (it->kind == Record::Kind::Exec && it->atNs > sinceNs)
            exec = it;
    }
    if (exec == to)
        return std::nullopt;
    // The first file the exec mapped to be run is the program (an interpreter for a script): the
    // one record a drain keeps after the exec. The loader and the libraries came after it.
    const auto mapping = std::next(exec);
    if (mapping == to || mapping->atNs > atNs || mapping->kind != Record::Kind::Mapping)
        return std::nullopt;
    QByteArray path = m_paths.at(mapping->path);
    if (path.isEmpty())
        return Program{};
    struct stat st {};
    // The kernel marks a file that is gone; a file that bears the mark in its name is there.
    const bool deleted =
        path.endsWith(DeletedFileMark) && ::lstat(path.constData(), &st) != 0 && errno == ENOENT;
    if (deleted)
        path.chop(DeletedFileMark.size());
    return Program{QString::fromUtf8(path), deleted};
}

void ExecRecords::forgetBefore(quint64 ns)
{
    m_records.erase(std::remove_if(m_records.begin(), m_records.end(),
                                   [ns](const Record &record) { return record.atNs < ns; }),
                    m_records.end());
    // Each distinct program and library is named once; the names are made afresh when they far
    // outnumber what is kept.
    constexpr qsizetype kMostNames = 4096;
    if (m_paths.size() <= kMostNames)
        return;
    QList<QByteArray> paths;
    m_pathIndex.clear();
    for (Record &record : m_records) {
        if (record.kind == Record::Kind::Exec)
            continue;
        const QByteArray &path = m_paths.at(record.path);
        const auto found = m_pathIndex.constFind(path);
        if (found != m_pathIndex.cend()) {
            record.path = *found;
            continue;
        }
        record.path = quint32(paths.size());
        m_pathIndex.insert(path, record.path);
        paths.append(path);
    }
    m_paths = paths;
}

} // namespace zuno::platform
