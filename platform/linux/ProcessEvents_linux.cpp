#include "platform/linux/ProcessEvents.h"

#include "platform/LowLevelIO.h"
#include "platform/Workspace.h"
#include "platform/linux/ExecRecords.h"
#include "platform/linux/ProcFs.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/filter.h>
#include <linux/netlink.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace zuno::platform {

namespace {

// How long a process that still runs its parent's executable is read again for its exec.
constexpr int kForkRecheckTurns = 5;
// The start time recorded for a process that could not be read.
constexpr quint64 kUnreadable = ~quint64(0);
// The owner of a process whose user could not be told.
constexpr uint kUnknownUser = ~0u;
// While events keep coming, how long they gather before they are read together, and the most read
// at once.
constexpr int kBatchMs = 250;
constexpr size_t kMostEventsPerBatch = 8192;
// The connector socket's receive buffer: the events of a busy machine's batch, and some more.
constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;
// How long the exec records and the execs awaiting their process's exit event are kept behind the
// newest event read: far more than an exec takes from its records to its event. Without events
// (mappings but no execs), what is older than a minute goes.
constexpr quint64 kKeepRecordsNs = 2'000'000'000;
constexpr quint64 kKeepRecordsWithoutEventsNs = 60'000'000'000;

quint64 clockNs(clockid_t clock)
{
    timespec now{};
    ::clock_gettime(clock, &now);
    return quint64(now.tv_sec) * 1000000000u + quint64(now.tv_nsec);
}

quint64 monotonicNs()
{
    return clockNs(CLOCK_MONOTONIC);
}

// Whether a process that started at startTicks (clock ticks since boot, as /proc gives it)
// started after atNs (the monotonic clock): then it is not the process that exec'd at atNs but
// one that took its pid since. A process's start is its fork, before its exec; one that took the
// pid within the same tick (10 ms) is not told apart.
bool startedAfter(quint64 startTicks, quint64 atNs)
{
    static const quint64 nsPerTick = 1'000'000'000u / quint64(std::max(1L, ::sysconf(_SC_CLK_TCK)));
    // The start is on the boot clock, which goes on while the machine sleeps.
    const quint64 monotonic = monotonicNs();
    const quint64 boot = clockNs(CLOCK_BOOTTIME);
    return startTicks > (atNs + (boot > monotonic ? boot - monotonic : 0)) / nsPerTick;
}

QList<qint64> listPids()
{
    QList<qint64> pids;
    DIR *dir = ::opendir("/proc");
    if (!dir)
        return pids;
    while (const dirent *item = ::readdir(dir)) {
        // Every turn of the poller reads every name: a process's is its digits alone.
        qint64 pid = 0;
        int digits = 0;
        const char *c = item->d_name;
        for (; *c >= '0' && *c <= '9' && digits < 18; ++c, ++digits)
            pid = pid * 10 + (*c - '0');
        if (*c == '\0' && digits > 0 && pid > 0)
            pids << pid;
    }
    ::closedir(dir);
    return pids;
}

// Where a field of the process event sits in the netlink message that carries it.
constexpr uint32_t processEventOffset(size_t inEvent)
{
    return uint32_t(NLMSG_HDRLEN + offsetof(cn_msg, data) + inEvent);
}

// Classic BPF reads a word most significant byte first; the kernel writes the connector's fields
// in the host's order, so a constant is compared in the order its bytes have in the message.
constexpr uint32_t bpfWord(uint32_t value)
{
    return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? __builtin_bswap32(value) : value;
}

// Lets through the process events of the connector that say exec, and those that say fork, user
// change or exit for a process (a thread group's leader, or a new one): a thread's own name it by
// another id than its group's. A message too short for a field it looks at is dropped too.
bool attachProcessEventFilter(int fd)
{
    constexpr uint32_t what = processEventOffset(offsetof(proc_event, what));
    constexpr uint32_t child = processEventOffset(offsetof(proc_event, event_data.fork.child_pid));
    constexpr uint32_t childGroup = processEventOffset(offsetof(proc_event, event_data.fork.child_tgid));
    constexpr uint32_t process = processEventOffset(offsetof(proc_event, event_data.exit.process_pid));
    constexpr uint32_t processGroup = processEventOffset(offsetof(proc_event, event_data.exit.process_tgid));
    static_assert(offsetof(proc_event, event_data.id.process_pid) ==
                      offsetof(proc_event, event_data.exit.process_pid) &&
                  offsetof(proc_event, event_data.id.process_tgid) ==
                      offsetof(proc_event, event_data.exit.process_tgid));
    // A jump's offsets count from the instruction after it.
    static const sock_filter program[] = {
        /* 0 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, uint32_t(NLMSG_HDRLEN + offsetof(cn_msg, id.idx))),
        /* 1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, bpfWord(CN_IDX_PROC), 0, 16), // 18: drop
        /* 2 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, uint32_t(NLMSG_HDRLEN + offsetof(cn_msg, id.val))),
        /* 3 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, bpfWord(CN_VAL_PROC), 0, 14), // 18: drop
        /* 4 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, what),
        /* 5 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, bpfWord(proc_event::PROC_EVENT_EXEC), 11, 0), // 17
        /* 6 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, bpfWord(proc_event::PROC_EVENT_EXIT), 6, 0),  // 13
        /* 7 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, bpfWord(proc_event::PROC_EVENT_UID), 5, 0),   // 13
        /* 8 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, bpfWord(proc_event::PROC_EVENT_FORK), 0, 9),  // 18
        /* 9 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, child),
        /* 10 */ BPF_STMT(BPF_MISC | BPF_TAX, 0),
        /* 11 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, childGroup),
        /* 12 */ BPF_STMT(BPF_JMP | BPF_JA, 3), // 16
        /* 13 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, process),
        /* 14 */ BPF_STMT(BPF_MISC | BPF_TAX, 0),
        /* 15 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, processGroup),
        /* 16 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_X, 0, 0, 1), // 17 when the two ids agree, else 18
        /* 17 */ BPF_STMT(BPF_RET | BPF_K, 0xffffffff),
        /* 18 */ BPF_STMT(BPF_RET | BPF_K, 0),
    };
    const sock_fprog filter{static_cast<unsigned short>(std::size(program)),
                            const_cast<sock_filter *>(program)};
    return ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &filter, sizeof(filter)) == 0;
}

// What a parent shows of itself in /proc, each read when first asked for and kept until it execs
// or ends: the looks at the programs of its children that no longer run take what they had of
// it at their fork.
class ProcessFacts {
public:
    explicit ProcessFacts(qint64 pid) : m_pid(pid) {}

    // Its cgroup when a desktop started it as an application; empty else.
    const QByteArray &applicationCgroup()
    {
        if (!m_applicationCgroup) {
            m_applicationCgroup = applications::processCgroup(m_pid);
            if (!applications::isApplicationCgroup(*m_applicationCgroup))
                m_applicationCgroup->clear();
        }
        return *m_applicationCgroup;
    }
    // Its executable and parent, and the parent's executable (empty when they cannot be read).
    const ProcessEntry &entry()
    {
        read();
        return m_entry;
    }
    const QString &parentPath()
    {
        read();
        return m_parentPath;
    }

private:
    void read()
    {
        if (!m_read)
            applications::readProcessWithParent(m_pid, m_entry, m_parentPath);
        m_read = true;
    }

    qint64 m_pid;
    std::optional<QByteArray> m_applicationCgroup;
    bool m_read = false;
    ProcessEntry m_entry;
    QString m_parentPath;
};

} // namespace

int openProcessConnector()
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_CONNECTOR);
    if (fd < 0)
        return -1;
    // Room for the events of a batch on a machine that starts thousands of processes a second
    // (beyond the system's limit when we may; the default else).
    const int receiveBuffer = kReceiveBufferBytes;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBuffer, sizeof(receiveBuffer)) != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = CN_IDX_PROC;
    address.nl_pid = 0;
    // One netlink message carrying one connector message carrying the listen operation.
    alignas(nlmsghdr) char request[NLMSG_SPACE(sizeof(cn_msg) + sizeof(proc_cn_mcast_op))] = {};
    auto *header = reinterpret_cast<nlmsghdr *>(request);
    header->nlmsg_len = NLMSG_LENGTH(sizeof(cn_msg) + sizeof(proc_cn_mcast_op));
    header->nlmsg_type = NLMSG_DONE;
    auto *message = static_cast<cn_msg *>(NLMSG_DATA(header));
    message->id.idx = CN_IDX_PROC;
    message->id.val = CN_VAL_PROC;
    message->len = sizeof(proc_cn_mcast_op);
    const proc_cn_mcast_op op = PROC_CN_MCAST_LISTEN;
    memcpy(message->data, &op, sizeof(op));
    // The filter is in place before the first event can come.
    if (!attachProcessEventFilter(fd) ||
        ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
        ::send(fd, request, header->nlmsg_len, 0) != ssize_t(header->nlmsg_len)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

class ProcessEventsPrivate : public QObject {
    Q_OBJECT
public:
    ProcessEventsPrivate(ProcessEvents::Handlers handlers, applications::ApplicationClassifier classifier,
                         ProcessEvents::Backend backend, int pollIntervalMs)
        : m_handlers(std::move(handlers)), m_classifier(std::move(classifier))
    {
        QString connectorRefusal = QStringLiteral("it takes root");
        if (backend == ProcessEvents::Backend::Automatic && ::geteuid() == 0) {
            // The records first: every exec the connector tells of then has its own.
            m_execs = std::make_unique<ExecRecords>();
            if (!m_execs->isOpen()) {
                m_limits =
                    QStringLiteral("the kernel refused its records of program starts (performance events: "
                                   "%1): a program that has ended, or started another, by the time its "
                                   "start is read (a run of a few milliseconds, or of up to a quarter of a "
                                   "second while the machine starts many programs) is not checked at launch")
                        .arg(m_execs->failure());
                m_execs.reset();
            }
            m_connector = openProcessConnector();
            if (m_connector >= 0)
                m_proc.reset(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (m_connector < 0) {
                connectorRefusal = QString::fromLocal8Bit(std::strerror(errno));
                m_execs.reset();
            }
        } else if (backend == ProcessEvents::Backend::Poller) {
            connectorRefusal = QStringLiteral("the poller was chosen");
        }
        if (m_connector < 0) {
            m_limits =
                QStringLiteral("the kernel's process connector cannot be had (%1), so /proc is looked "
                               "at %2 instead: a program that starts and ends between two looks is not "
                               "checked at launch")
                    .arg(connectorRefusal, pollIntervalMs == 1000
                                               ? QStringLiteral("once a second")
                                               : QStringLiteral("every %1 s").arg(pollIntervalMs / 1000.0));
        }
        resync(false);
        if (m_connector >= 0) {
            m_notifier = std::make_unique<QSocketNotifier>(m_connector, QSocketNotifier::Read);
            connect(m_notifier.get(), &QSocketNotifier::activated, this,
                    &ProcessEventsPrivate::connectorReadable);
            m_batchTimer.setSingleShot(true);
            m_batchTimer.setInterval(kBatchMs);
            connect(&m_batchTimer, &QTimer::timeout, this, &ProcessEventsPrivate::batchDue);
        }
        if (m_execs) {
            m_execNotifier = std::make_unique<QSocketNotifier>(m_execs->descriptor(), QSocketNotifier::Read);
            connect(m_execNotifier.get(), &QSocketNotifier::activated, this,
                    &ProcessEventsPrivate::execRecordsFilling);
        }
        if (m_connector < 0) {
            connect(&m_timer, &QTimer::timeout, this, [this] { resync(true); });
            m_timer.start(pollIntervalMs);
        }
    }
    ~ProcessEventsPrivate() override
    {
        if (m_connector >= 0)
            ::close(m_connector);
    }

    struct Known {
        quint64 startTime = 0;
        std::optional<QVariantMap> application;
        int recheckTurns = 0; // left while it may still exec
        quint64 readAtNs = 0; // the monotonic clock when it was read
    };

    // Who ran a process, as the connector's events tell (its fork, its changes of user).
    struct Owner {
        uint uid = kUnknownUser; // the real user
        qint64 parent = 0;       // at its fork, or when the table was read
        quint64 sinceNs = 0;     // its fork or its last exec on the connector's clock; 0 unseen
    };

    // An exec, with its process's owner as it was then.
    struct SeenExec {
        quint64 atNs;
        Owner owner;
    };

    struct BatchEvent {
        enum Kind { Fork, UserChange, Exec, Exit } kind;
        qint64 pid;   // a fork's child
        quint64 atNs; // the kernel's monotonic clock
        // A fork's parent, the real user a change of user gives, the parent an exit ended under.
        qint64 related = 0;
        bool last = true;     // an exec's: no later exec or exit of pid in the batch
        qint64 endParent = 0; // an exec's: the parent of pid's exit later in the batch, if any
    };

    // The connector has events after a quiet spell: they are read at once. While more keep
    // coming they are read together every kBatchMs, so that a machine that starts thousands of
    // processes a second wakes us a few times a second.
    void connectorReadable()
    {
        m_notifier->setEnabled(false);
        readBatch();
        m_batchTimer.start();
    }

    // A ring of exec records fills up: read before it overflows. While events come in batches the
    // batch is read now, so that this wakes us instead of the batch's timer, not besides it.
    void execRecordsFilling()
    {
        if (m_batchTimer.isActive()) {
            m_batchTimer.stop();
            batchDue();
            return;
        }
        const std::vector<ExecRecords::Loss> lost = m_execs->drain();
        const quint64 now = monotonicNs();
        if (now > kKeepRecordsWithoutEventsNs)
            forgetBefore(now - kKeepRecordsWithoutEventsNs);
        if (!lost.empty())
            recordsLost(lost);
    }

    void batchDue()
    {
        if (readBatch())
            m_batchTimer.start();
        else
            m_notifier->setEnabled(true);
    }

    // Reads what the connector holds and acts on it; false when it held nothing.
    bool readBatch()
    {
        const Received received = receive();
        // An exec's records were made before its event: those of every exec read are in by now.
        const std::vector<ExecRecords::Loss> recordsDropped =
            m_execs ? m_execs->drain() : std::vector<ExecRecords::Loss>();
        markWhatFollows();
        act();
        if (received.lost) {
            resync(true);
            if (m_handlers.missed) {
                m_handlers.missed(
                    QStringLiteral("the kernel dropped some of its process events (their queue was full)"));
            }
        }
        if (!recordsDropped.empty())
            recordsLost(recordsDropped);
        return received.read || received.lost;
    }

    struct Received {
        bool read = false;
        bool lost = false; // the kernel dropped events, its queue being full
    };

    // Takes what the connector holds into the batch, kMostEventsPerBatch events at most.
    Received receive()
    {
        m_batch.clear();
        Received received;
        constexpr unsigned kSlots = 32;
        // Far more than a process event takes; a longer message is not one.
        constexpr size_t kSlotBytes = 256;
        alignas(nlmsghdr) char buffers[kSlots][kSlotBytes];
        iovec vectors[kSlots];
        mmsghdr messages[kSlots];
        while (m_batch.size() < kMostEventsPerBatch) {
            for (unsigned i = 0; i < kSlots; ++i) {
                vectors[i] = {buffers[i], kSlotBytes};
                messages[i] = {};
                messages[i].msg_hdr.msg_iov = &vectors[i];
                messages[i].msg_hdr.msg_iovlen = 1;
            }
            const int count = ::recvmmsg(m_connector, messages, kSlots, 0, nullptr);
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                // Events were lost: what runs now is read afresh once the rest is read.
                if (errno != ENOBUFS)
                    break;
                received.lost = true;
                continue;
            }
            received.read = received.read || count > 0;
            for (int i = 0; i < count; ++i) {
                if (!(messages[i].msg_hdr.msg_flags & MSG_TRUNC))
                    takeEvents(buffers[i], messages[i].msg_len);
            }
            if (count < int(kSlots))
                break;
        }
        return received;
    }

    // Marks each exec of the batch with whether its process runs on past it in the batch, and
    // the parent of its exit to come.
    void markWhatFollows()
    {
        m_laterInBatch.clear();
        for (auto event = m_batch.rbegin(); event != m_batch.rend(); ++event) {
            if (event->kind != BatchEvent::Exec && event->kind != BatchEvent::Exit)
                continue;
            const auto later = m_laterInBatch.find(event->pid);
            event->last = later == m_laterInBatch.end();
            if (event->kind == BatchEvent::Exec)
                event->endParent = event->last ? 0 : *later;
            else if (event->last)
                m_laterInBatch.insert(event->pid, event->related);
            else
                *later = event->related;
        }
    }

    // Acts on the batch's events in their order; then forgets the records it no longer needs.
    void act()
    {
        quint64 newestNs = 0;
        for (const BatchEvent &event : m_batch) {
            newestNs = std::max(newestNs, event.atNs);
            switch (event.kind) {
            case BatchEvent::Fork:
                forked(event.pid, event.related, event.atNs);
                break;
            case BatchEvent::UserChange:
                ownerOf(event.pid).uid = uint(event.related);
                break;
            case BatchEvent::Exec:
                execed(event);
                break;
            case BatchEvent::Exit:
                exited(event.pid, event.related);
                break;
            }
        }
        if (newestNs > kKeepRecordsNs)
            forgetBefore(newestNs - kKeepRecordsNs);
    }

    void takeEvents(const char *buffer, size_t length)
    {
        for (auto *header = reinterpret_cast<const nlmsghdr *>(buffer); NLMSG_OK(header, length);
             header = NLMSG_NEXT(header, length)) {
            const auto *message = static_cast<const cn_msg *>(NLMSG_DATA(header));
            if (message->id.idx != CN_IDX_PROC || message->len < sizeof(proc_event))
                continue;
            // The event sits at the connector message's packed offset: copied out to be read.
            proc_event event;
            memcpy(&event, message->data, sizeof(event));
            const auto &data = event.event_data;
            switch (event.what) {
            case proc_event::PROC_EVENT_FORK:
                if (data.fork.child_pid == data.fork.child_tgid)
                    m_batch.push_back(
                        {BatchEvent::Fork, data.fork.child_tgid, event.timestamp_ns, data.fork.parent_tgid});
                break;
            case proc_event::PROC_EVENT_UID:
                if (data.id.process_pid == data.id.process_tgid)
                    m_batch.push_back({BatchEvent::UserChange, data.id.process_tgid, event.timestamp_ns,
                                       qint64(data.id.r.ruid)});
                break;
            case proc_event::PROC_EVENT_EXEC:
                m_batch.push_back({BatchEvent::Exec, data.exec.process_tgid, event.timestamp_ns});
                break;
            case proc_event::PROC_EVENT_EXIT:
                if (data.exit.process_pid == data.exit.process_tgid)
                    m_batch.push_back({BatchEvent::Exit, data.exit.process_tgid, event.timestamp_ns,
                                       data.exit.parent_tgid});
                break;
            default:
                break;
            }
        }
    }

    // The child has its parent's user (a clone that names another parent than its caller, with
    // CLONE_PARENT, is taken for that parent's).
    void forked(qint64 child, qint64 parent, quint64 atNs)
    {
        const auto found = m_owners.constFind(parent);
        Owner owner = found != m_owners.cend() ? *found : readOwner(child);
        owner.parent = parent;
        owner.sinceNs = atNs;
        m_owners[child] = owner;
    }

    // The table's owner of pid; read from /proc when the table missed it.
    Owner &ownerOf(qint64 pid)
    {
        auto found = m_owners.find(pid);
        if (found == m_owners.end())
            found = m_owners.insert(pid, readOwner(pid));
        return *found;
    }

    Owner readOwner(qint64 pid) const
    {
        Owner owner;
        if (!platform::readOwner(m_proc.get(), QByteArray::number(pid), owner.uid, owner.parent))
            owner = Owner();
        return owner;
    }

    void execed(const BatchEvent &event)
    {
        // What it showed may change with what it runs now (a program that sets its user).
        m_facts.erase(event.pid);
        Owner &owner = ownerOf(event.pid);
        const SeenExec exec{event.atNs, owner};
        owner.sinceNs = event.atNs;
        // Execs awaiting its exit no longer run since this one: told now.
        for (const SeenExec &earlier : m_awaitingExit.take(event.pid))
            tellEnded(event.pid, earlier, 0);
        // Read after this exec, the process was read running what it runs now: nothing ended.
        const auto found = m_known.constFind(event.pid);
        if (found != m_known.cend() && found->readAtNs > event.atNs)
            return;
        ended(event.pid);
        if (!event.last || event.endParent > 0) {
            // It exec'd again or ended within the batch: what this exec started no longer runs.
            tellEnded(event.pid, exec, event.endParent);
            return;
        }
        // Every program the machine starts comes here: most are another user's, which is all
        // that need be known of them.
        if (exec.owner.uid == m_classifier.uid())
            look(event.pid, exec);
    }

    // A first look at a program of the user's started by an exec that has been read while its
    // process may still run it: cheap, as most programs the user starts are no applications.
    void look(qint64 pid, const SeenExec &exec)
    {
        const quint64 readAt = monotonicNs();
        const QString executable = applications::processExecutable(pid);
        if (executable.isNull()) {
            // Ended since the batch was read: told once its exit is read.
            await(pid, exec);
            return;
        }
        // What the exec started runs there no longer: the process exec'd again, or it ended and
        // another took its pid (or /proc names the file otherwise, from outside a chroot). It is
        // told as ended, and what runs there now is looked at in its own right.
        const std::optional<ExecRecords::Program> recorded =
            m_execs ? m_execs->programOf(pid, exec.owner.sinceNs, exec.atNs) : std::nullopt;
        const bool runsOn = !recorded || recorded->path.isNull() || recorded->path == executable ||
                            executable == recorded->path + QStringLiteral(" (deleted)");
        if (!runsOn)
            tellEnded(pid, exec, 0);
        if (!m_classifier.mayBeApplication(exec.owner.uid, executable, [pid] {
                return applications::isApplicationCgroup(applications::processCgroup(pid));
            }))
            return;
        if (!examine(pid, true, readAt, &exec) && runsOn)
            await(pid, exec);
    }

    void await(qint64 pid, const SeenExec &exec)
    {
        if (m_execs)
            m_awaitingExit[pid].append(exec);
    }

    void exited(qint64 pid, qint64 parent)
    {
        for (const SeenExec &exec : m_awaitingExit.take(pid))
            tellEnded(pid, exec, parent);
        ended(pid);
        m_facts.erase(pid);
        m_owners.remove(pid);
    }

    void ended(qint64 pid)
    {
        const auto found = m_known.find(pid);
        if (found == m_known.end())
            return;
        const std::optional<QVariantMap> application = found->application;
        m_known.erase(found);
        if (application && m_handlers.terminated)
            m_handlers.terminated(*application);
    }

    ProcessFacts &factsOf(qint64 pid)
    {
        auto found = m_facts.find(pid);
        if (found == m_facts.end())
            found = m_facts.emplace(pid, ProcessFacts(pid)).first;
        return found->second;
    }

    // The program that process pid started at exec.atNs and no longer runs, told from the exec
    // records: a launch of a process that has ended, then its end. Its user is the one it had at
    // the exec, its cgroup its parent's (what it had at its fork) while that parent runs.
    void tellEnded(qint64 pid, const SeenExec &exec, qint64 endParent)
    {
        if (!m_execs)
            return;
        const std::optional<ExecRecords::Program> program =
            m_execs->programOf(pid, exec.owner.sinceNs, exec.atNs);
        if (!program || program->path.isNull())
            return;
        const qint64 parent = exec.owner.parent > 0 ? exec.owner.parent : endParent;
        ProcessFacts *facts = parent > 0 ? &factsOf(parent) : nullptr;
        // The cheap looks first: most programs the machine starts are no application of the user's.
        if (!m_classifier.mayBeApplication(exec.owner.uid, program->path, [facts] {
                return facts && !facts->applicationCgroup().isEmpty();
            }))
            return;
        ProcessEntry process;
        process.pid = pid;
        process.uid = process.realUid = exec.owner.uid;
        process.path = program->path;
        process.deleted = program->deleted;
        process.parentPid = parent;
        std::optional<QVariantMap> application =
            m_classifier.classify(process, facts ? facts->entry().path : QString(),
                                  facts ? facts->applicationCgroup() : QByteArray());
        if (!application)
            return;
        Workspace::setLaunchedProcess(*application, std::nullopt);
        if (m_handlers.launched)
            m_handlers.launched(*application);
        if (m_handlers.terminated)
            m_handlers.terminated(*application);
    }

    // The kernel dropped exec records: the launches they would have named are lost for good,
    // and the user's processes not looked at yet are read now, as at the start.
    void recordsLost(const std::vector<ExecRecords::Loss> &losses)
    {
        const uint user = m_classifier.uid();
        QList<qint64> unseen;
        for (auto it = m_owners.cbegin(); it != m_owners.cend(); ++it) {
            if (it->uid == user && !m_known.contains(it.key()))
                unseen << it.key();
        }
        for (const qint64 pid : std::as_const(unseen))
            examine(pid, true, monotonicNs());
        if (!m_handlers.missed)
            return;
        quint64 records = 0;
        QStringList processors;
        for (const ExecRecords::Loss &loss : losses) {
            records += loss.records;
            processors << QString::number(loss.processor);
        }
        const QString rings = losses.size() == 1 ? QStringLiteral("the ring of processor %1 was full")
                                                 : QStringLiteral("the rings of processors %1 were full");
        m_handlers.missed(QStringLiteral("the kernel dropped %1 of its records of program starts (%2)")
                              .arg(records)
                              .arg(rings.arg(processors.join(QStringLiteral(", ")))));
    }

    void forgetBefore(quint64 ns)
    {
        if (!m_execs)
            return;
        m_execs->forgetBefore(ns);
        for (auto it = m_awaitingExit.begin(); it != m_awaitingExit.end();) {
            it->removeIf([ns](const SeenExec &exec) { return exec.atNs < ns; });
            it = it->isEmpty() ? m_awaitingExit.erase(it) : std::next(it);
        }
    }

    // Reads a process not seen before (or seen between fork and exec, or whose exec is looked
    // at); raises its launch. False when it cannot be read, or (exec given) it is not the process
    // that exec'd: one that started later took its pid.
    bool examine(qint64 pid, bool raise, quint64 readAtNs, const SeenExec *exec = nullptr)
    {
        ProcessEntry process;
        QString parentPath;
        const bool read = applications::readProcessWithParent(pid, process, parentPath);
        if (exec && (!read || startedAfter(process.identity.startTime, exec->atNs)))
            return false;
        Known &known = m_known[pid];
        if (!read) {
            // Gone, or not ours to read: it is not looked at again.
            known = Known{kUnreadable, std::nullopt, 0, readAtNs};
            return false;
        }
        known.readAtNs = readAtNs;
        const bool firstLook = known.startTime == 0 || known.startTime == kUnreadable;
        known.startTime = process.identity.startTime;
        known.application = m_classifier.classify(process, parentPath, applications::processCgroup(pid));
        if (firstLook && !known.application && !parentPath.isEmpty() && parentPath == process.path)
            known.recheckTurns = kForkRecheckTurns;
        else if (known.application)
            known.recheckTurns = 0;
        if (!known.application)
            return true;
        // What acts on the launch later reaches this process only.
        Workspace::setLaunchedProcess(*known.application, process.identity);
        if (raise && m_handlers.launched)
            m_handlers.launched(*known.application);
        return true;
    }

    // One turn of the poller (raise) or the first look: the pid-set difference with /proc. With
    // the connector, after events were lost, also the table of owners afresh.
    void resync(bool raise)
    {
        // After lost events what ran in between is not known; what runs now is read.
        m_awaitingExit.clear();
        m_facts.clear();
        if (raise)
            m_classifier.rescanIfChanged();
        const QList<qint64> pids = listPids();
        if (m_connector >= 0)
            readOwners(pids);
        const QSet<qint64> now(pids.cbegin(), pids.cend());
        const QList<qint64> known = m_known.keys();
        for (const qint64 pid : known) {
            if (!now.contains(pid))
                ended(pid);
        }
        for (const qint64 pid : pids) {
            const auto found = m_known.find(pid);
            if (found == m_known.end()) {
                examine(pid, raise, monotonicNs());
            } else if (found->application && startTime(pid) != found->startTime) {
                ended(pid);
                examine(pid, raise, monotonicNs());
            } else if (found->recheckTurns > 0) {
                --found->recheckTurns;
                examine(pid, raise, monotonicNs());
            }
        }
    }

    void readOwners(const QList<qint64> &pids)
    {
        m_owners.clear();
        for (const qint64 pid : pids) {
            Owner owner;
            if (platform::readOwner(m_proc.get(), QByteArray::number(pid), owner.uid, owner.parent))
                m_owners.insert(pid, owner);
        }
    }

    quint64 startTime(qint64 pid) const
    {
        ProcessEntry entry;
        QString parentPath;
        return applications::readProcessWithParent(pid, entry, parentPath) ? entry.identity.startTime : 0;
    }

    ProcessEvents::Handlers m_handlers;
    applications::ApplicationClassifier m_classifier;
    QString m_limits;
    int m_connector = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_timer;
    QTimer m_batchTimer;
    std::unique_ptr<ExecRecords> m_execs;
    std::unique_ptr<QSocketNotifier> m_execNotifier;
    std::vector<BatchEvent> m_batch;
    QHash<qint64, qint64> m_laterInBatch;             // pid -> the parent of its exit to come, or 0
    std::unordered_map<qint64, ProcessFacts> m_facts; // until the process execs or ends
    // Every process, with the connector: an entry for each fork, so no allocation of its own.
    QHash<qint64, Owner> m_owners;
    // /proc, where the owners are read (opened with the connector).
    UniqueDescriptor m_proc;
    QHash<qint64, QList<SeenExec>> m_awaitingExit; // pid -> execs told at its exit
    QHash<qint64, Known> m_known;
};

ProcessEvents::ProcessEvents(Handlers handlers, applications::ApplicationClassifier classifier,
                             Backend backend, int pollIntervalMs)
    : d(std::make_unique<ProcessEventsPrivate>(std::move(handlers), std::move(classifier), backend,
                                               pollIntervalMs))
{
}

ProcessEvents::~ProcessEvents() = default;

bool ProcessEvents::usesConnector() const
{
    return d->m_connector >= 0;
}

QString ProcessEvents::limits() const
{
    return d->m_limits;
}

QVariantList ProcessEvents::applications() const
{
    QList<std::pair<quint64, QVariantMap>> running;
    for (auto it = d->m_known.cbegin(); it != d->m_known.cend(); ++it) {
        if (it->application)
            running.append({it->startTime, *it->application});
    }
    std::stable_sort(running.begin(), running.end(), [](const auto &a, const auto &b) {
        return a.first < b.first ||
               (a.first == b.first &&
                a.second.value(QStringLiteral("NSApplicationProcessIdentifier")).toLongLong() <
                    b.second.value(QStringLiteral("NSApplicationProcessIdentifier")).toLongLong());
    });
    QVariantList list;
    for (const auto &entry : running)
        list << entry.second;
    return list;
}

const applications::ApplicationClassifier &ProcessEvents::classifier() const
{
    return d->m_classifier;
}

} // namespace zuno::platform

#include "ProcessEvents_linux.moc"
