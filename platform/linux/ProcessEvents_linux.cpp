#include "platform/linux/ProcessEvents.h"

#include "platform/linux/ExecRecords.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <iterator>
#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/filter.h>
#include <linux/netlink.h>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace zuno::platform {

namespace {

// How long a process that still runs its parent's executable is read again for its exec.
constexpr int kForkRecheckTurns = 5;
// The start time recorded for a process that could not be read.
constexpr quint64 kUnreadable = ~quint64(0);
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

quint64 monotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return quint64(now.tv_sec) * 1000000000u + quint64(now.tv_nsec);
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

// Lets through the process events of the connector that say exec, and those that say exit for
// a thread group's leader; a message too short for a field it looks at is dropped too.
bool attachProcessEventFilter(int fd)
{
    static const sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, uint32_t(NLMSG_HDRLEN + offsetof(cn_msg, id.idx))),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, bpfWord(CN_IDX_PROC), 0, 10),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, uint32_t(NLMSG_HDRLEN + offsetof(cn_msg, id.val))),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, bpfWord(CN_VAL_PROC), 0, 8),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, processEventOffset(offsetof(proc_event, what))),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, bpfWord(proc_event::PROC_EVENT_EXEC), 5, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, bpfWord(proc_event::PROC_EVENT_EXIT), 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                 processEventOffset(offsetof(proc_event, event_data.exit.process_pid))),
        BPF_STMT(BPF_MISC | BPF_TAX, 0),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                 processEventOffset(offsetof(proc_event, event_data.exit.process_tgid))),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_X, 0, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0xffffffff),
        BPF_STMT(BPF_RET | BPF_K, 0),
    };
    const sock_fprog filter{static_cast<unsigned short>(std::size(program)),
                            const_cast<sock_filter *>(program)};
    return ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &filter, sizeof(filter)) == 0;
}

// What a process shows of itself in /proc, each read when first asked for and kept until it
// execs or ends: the first looks at the program of an exec that no longer runs (the process's
// own earlier one, or a child's that ended) take what the process shares with it.
class ProcessFacts {
public:
    explicit ProcessFacts(qint64 pid) : m_pid(pid) {}

    // Its effective user; nothing when it has gone.
    std::optional<uint> owner()
    {
        if (!m_owner) {
            struct stat st {};
            const QByteArray folder = "/proc/" + QByteArray::number(m_pid);
            m_owner = ::stat(folder.constData(), &st) == 0 ? std::optional<uint>(st.st_uid) : std::nullopt;
        }
        return *m_owner;
    }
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
    std::optional<std::optional<uint>> m_owner;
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
        ::close(fd);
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
        if (backend == ProcessEvents::Backend::Automatic && ::geteuid() == 0) {
            // The records first: every exec the connector tells of then has its own.
            m_execs = std::make_unique<ExecRecords>();
            if (!m_execs->isOpen())
                m_execs.reset();
            m_connector = openProcessConnector();
            if (m_connector < 0)
                m_execs.reset();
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

    struct BatchEvent {
        qint64 pid;
        quint64 atNs; // the kernel's monotonic clock
        bool exec;
        qint64 parent = 0;    // an exit's: the parent it ended under
        bool last = true;     // no later event of pid in the batch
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
        m_execs->drain();
        const quint64 now = monotonicNs();
        if (now > kKeepRecordsWithoutEventsNs)
            forgetBefore(now - kKeepRecordsWithoutEventsNs);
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
        m_batch.clear();
        bool lost = false;
        bool read = false;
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
                lost = true;
                continue;
            }
            read = read || count > 0;
            for (int i = 0; i < count; ++i) {
                if (!(messages[i].msg_hdr.msg_flags & MSG_TRUNC))
                    takeEvents(buffers[i], messages[i].msg_len);
            }
            if (count < int(kSlots))
                break;
        }
        // An exec's records were made before its event: those of every exec read are in by now.
        if (m_execs)
            m_execs->drain();
        // Whether a process runs on past its exec in the batch, and the parent of an exit to come.
        m_laterInBatch.clear();
        for (auto event = m_batch.rbegin(); event != m_batch.rend(); ++event) {
            const auto [later, first] = m_laterInBatch.try_emplace(event->pid, 0);
            event->last = first;
            if (event->exec)
                event->endParent = later->second;
            else
                later->second = event->parent;
        }
        quint64 newestNs = 0;
        for (const BatchEvent &event : m_batch) {
            newestNs = std::max(newestNs, event.atNs);
            if (event.exec)
                execed(event);
            else
                exited(event.pid, event.parent);
        }
        if (newestNs > kKeepRecordsNs)
            forgetBefore(newestNs - kKeepRecordsNs);
        if (lost)
            resync(true);
        return read || lost;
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
            if (event.what == proc_event::PROC_EVENT_EXEC) {
                m_batch.push_back({event.event_data.exec.process_tgid, event.timestamp_ns, true});
            } else if (event.what == proc_event::PROC_EVENT_EXIT &&
                       event.event_data.exit.process_pid == event.event_data.exit.process_tgid) {
                m_batch.push_back({event.event_data.exit.process_tgid, event.timestamp_ns, false,
                                   event.event_data.exit.parent_tgid});
            }
        }
    }

    void execed(const BatchEvent &event)
    {
        // What it showed may change with what it runs now (a program that sets its user).
        m_facts.erase(event.pid);
        // Read after this exec, the process was read running what it runs now: nothing ended.
        const auto found = m_known.constFind(event.pid);
        if (found != m_known.cend() && found->readAtNs > event.atNs)
            return;
        ended(event.pid);
        if (!event.last || event.endParent > 0) {
            // It exec'd again or ended within the batch: what this exec started no longer runs.
            lookBack(event.pid, event.atNs, event.endParent);
            return;
        }
        // Every program the machine starts comes here: most need no more than a first look.
        const quint64 readAt = monotonicNs();
        bool gone = false;
        if (m_classifier.mayBeApplication(event.pid, &gone))
            gone = !examine(event.pid, true, readAt);
        // Ended since the batch was read: told once its exit is read.
        if (gone && m_execs)
            m_awaitingExit[event.pid].append(event.atNs);
    }

    void exited(qint64 pid, qint64 parent)
    {
        for (const quint64 atNs : m_awaitingExit.take(pid)) {
            ended(pid);
            lookBack(pid, atNs, parent);
        }
        ended(pid);
        m_facts.erase(pid);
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

    // The program that process pid started at atNs, no longer running it, told from the exec
    // records: a launch then. Its user and cgroup are those of the process itself while it runs
    // on (it exec'd again), else of the parent it ended under (what it had at its fork).
    void lookBack(qint64 pid, quint64 atNs, qint64 endParent)
    {
        if (!m_execs)
            return;
        const std::optional<ExecRecords::Program> program = m_execs->programOf(pid, atNs);
        if (!program)
            return;
        ProcessFacts &facts = factsOf(endParent > 0 ? endParent : pid);
        const std::optional<uint> owner = facts.owner();
        if (!owner) {
            // Gone before its exit was read: told then.
            if (endParent == 0)
                m_awaitingExit[pid].append(atNs);
            return;
        }
        // The cheap looks first: most programs the machine starts are no application of the user's.
        if (!m_classifier.mayBeApplication(*owner, program->path,
                                           [&facts] { return !facts.applicationCgroup().isEmpty(); }))
            return;
        ProcessEntry process;
        process.pid = pid;
        process.uid = *owner;
        process.path = program->path;
        process.deleted = program->deleted;
        process.parentPid = endParent > 0 ? endParent : facts.entry().parentPid;
        const QString parentPath = endParent > 0 ? facts.entry().path : facts.parentPath();
        std::optional<QVariantMap> application =
            m_classifier.classify(process, parentPath, facts.applicationCgroup());
        if (!application)
            return;
        m_known[pid] = Known{kUnreadable, application, 0, 0};
        if (m_handlers.launched)
            m_handlers.launched(*application);
    }

    void forgetBefore(quint64 ns)
    {
        if (!m_execs)
            return;
        m_execs->forgetBefore(ns);
        for (auto it = m_awaitingExit.begin(); it != m_awaitingExit.end();) {
            it->removeIf([ns](quint64 atNs) { return atNs < ns; });
            it = it->isEmpty() ? m_awaitingExit.erase(it) : std::next(it);
        }
    }

    // Reads a process not seen before (or seen between fork and exec); raises its launch. False
    // when it cannot be read.
    bool examine(qint64 pid, bool raise, quint64 readAtNs)
    {
        ProcessEntry process;
        QString parentPath;
        const bool read = applications::readProcessWithParent(pid, process, parentPath);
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
        if (known.application && raise && m_handlers.launched)
            m_handlers.launched(*known.application);
        return true;
    }

    // One turn of the poller (raise) or the first look: the pid-set difference with /proc.
    void resync(bool raise)
    {
        // After lost events what ran in between is not known; what runs now is read.
        m_awaitingExit.clear();
        m_facts.clear();
        if (raise)
            m_classifier.rescanIfChanged();
        const QList<qint64> pids = listPids();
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

    quint64 startTime(qint64 pid) const
    {
        ProcessEntry entry;
        QString parentPath;
        return applications::readProcessWithParent(pid, entry, parentPath) ? entry.identity.startTime : 0;
    }

    ProcessEvents::Handlers m_handlers;
    applications::ApplicationClassifier m_classifier;
    int m_connector = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_timer;
    QTimer m_batchTimer;
    std::unique_ptr<ExecRecords> m_execs;
    std::unique_ptr<QSocketNotifier> m_execNotifier;
    std::vector<BatchEvent> m_batch;
    std::unordered_map<qint64, qint64> m_laterInBatch; // pid -> the parent of its exit to come, or 0
    std::unordered_map<qint64, ProcessFacts> m_facts;  // until the process execs or ends
    QHash<qint64, QList<quint64>> m_awaitingExit;      // pid -> execs told at its exit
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
