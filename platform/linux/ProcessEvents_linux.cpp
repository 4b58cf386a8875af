#include "platform/linux/ProcessEvents.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zuno::platform {

namespace {

// How long a process that still runs its parent's executable is read again for its exec.
constexpr int kForkRecheckTurns = 5;
// The start time recorded for a process that could not be read.
constexpr quint64 kUnreadable = ~quint64(0);

QList<qint64> listPids()
{
    QList<qint64> pids;
    DIR *dir = ::opendir("/proc");
    if (!dir)
        return pids;
    while (const dirent *item = ::readdir(dir)) {
        bool ok = false;
        const qint64 pid = QByteArray(item->d_name).toLongLong(&ok);
        if (ok && pid > 0)
            pids << pid;
    }
    ::closedir(dir);
    return pids;
}

// The kernel's process connector: a netlink socket subscribed to the process events.
int openConnector()
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_CONNECTOR);
    if (fd < 0)
        return -1;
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
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
        ::send(fd, request, header->nlmsg_len, 0) != ssize_t(header->nlmsg_len)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

class ProcessEventsPrivate : public QObject {
    Q_OBJECT
public:
    ProcessEventsPrivate(ProcessEvents::Handlers handlers, applications::ApplicationClassifier classifier,
                         ProcessEvents::Backend backend, int pollIntervalMs)
        : m_handlers(std::move(handlers)), m_classifier(std::move(classifier))
    {
        if (backend == ProcessEvents::Backend::Automatic && ::geteuid() == 0)
            m_connector = openConnector();
        resync(false);
        if (m_connector >= 0) {
            m_notifier = std::make_unique<QSocketNotifier>(m_connector, QSocketNotifier::Read);
            connect(m_notifier.get(), &QSocketNotifier::activated, this,
                    &ProcessEventsPrivate::readConnector);
        } else {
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
    };

    void readConnector()
    {
        alignas(nlmsghdr) char buffer[8192];
        for (;;) {
            ssize_t length = ::recv(m_connector, buffer, sizeof(buffer), 0);
            if (length < 0) {
                // Events were lost: what runs now is read afresh.
                if (errno == ENOBUFS)
                    resync(true);
                return;
            }
            for (auto *header = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(header, size_t(length));
                 header = NLMSG_NEXT(header, length)) {
                const auto *message = static_cast<const cn_msg *>(NLMSG_DATA(header));
                if (message->id.idx != CN_IDX_PROC || message->len < sizeof(proc_event))
                    continue;
                // The event sits at the connector message's packed offset: copied out to be read.
                proc_event event;
                memcpy(&event, message->data, sizeof(event));
                if (event.what == proc_event::PROC_EVENT_EXEC)
                    execed(event.event_data.exec.process_tgid);
                else if (event.what == proc_event::PROC_EVENT_EXIT &&
                         event.event_data.exit.process_pid == event.event_data.exit.process_tgid)
                    ended(event.event_data.exit.process_tgid);
            }
        }
    }

    void execed(qint64 pid)
    {
        ended(pid);
        // Every program the machine starts comes here: most need no more than a first look.
        if (m_classifier.mayBeApplication(pid))
            examine(pid, true);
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

    // Reads a process not seen before (or seen between fork and exec); raises its launch.
    void examine(qint64 pid, bool raise)
    {
        ProcessEntry process;
        QString parentPath;
        const bool read = applications::readProcessWithParent(pid, process, parentPath);
        Known &known = m_known[pid];
        if (!read) {
            // Gone, or not ours to read: it is not looked at again.
            known = Known{kUnreadable, std::nullopt, 0};
            return;
        }
        const bool firstLook = known.startTime == 0 || known.startTime == kUnreadable;
        known.startTime = process.identity.startTime;
        known.application = m_classifier.classify(process, parentPath, applications::processCgroup(pid));
        if (firstLook && !known.application && !parentPath.isEmpty() && parentPath == process.path)
            known.recheckTurns = kForkRecheckTurns;
        else if (known.application)
            known.recheckTurns = 0;
        if (known.application && raise && m_handlers.launched)
            m_handlers.launched(*known.application);
    }

    // One turn of the poller (raise) or the first look: the pid-set difference with /proc.
    void resync(bool raise)
    {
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
                examine(pid, raise);
            } else if (found->application && startTime(pid) != found->startTime) {
                ended(pid);
                examine(pid, raise);
            } else if (found->recheckTurns > 0) {
                --found->recheckTurns;
                examine(pid, raise);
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
