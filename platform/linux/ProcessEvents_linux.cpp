#include "platform/linux/ProcessEvents.h"

#include "platform/Clock.h"
#include "platform/Workspace.h"
#include "platform/linux/HeldProcesses.h"
#include "platform/linux/ProcFs.h"
#include "platform/linux/ProgramInterpreter.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace zuno::platform {

namespace {

// How long the poller reads again a process that still runs its parent's executable.
constexpr int kForkRecheckTurns = 5;
// The start time recorded for a process that could not be read.
constexpr quint64 kUnreadable = ~quint64(0);
// How often a start that may be an application's is looked for in its process until its exec is
// done, and how long a process may run something else before the start counts as gone.
constexpr int kExecDoneCheckMs = 5;
constexpr qint64 kExecDoneBoundMs = 1000;
// Starts that went unexamined, and those whose user is unknown, are told at most this often.
constexpr qint64 kTellIntervalMs = 60'000;

// The processes that run now; nothing when /proc cannot be read (no descriptor to spare), which
// says nothing of what runs.
std::optional<QList<qint64>> listPids()
{
    QList<qint64> pids;
    DIR *dir = ::opendir("/proc");
    if (!dir)
        return std::nullopt;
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

// Whether the process a pidfd holds has ended.
bool hasEnded(int handle)
{
    pollfd end{handle, POLLIN, 0};
    return handle < 0 || (::poll(&end, 1, 0) > 0 && (end.revents & POLLIN));
}

// The cgroup of a process; its parent's (what it had at its fork) once it has ended.
QByteArray cgroupOrParents(qint64 pid, qint64 parent)
{
    const QByteArray cgroup = applications::processCgroup(pid);
    return cgroup.isEmpty() && parent > 0 ? applications::processCgroup(parent) : cgroup;
}

// The loader the start of a record's program opens next, found inside the process's root; the
// program's file is open for this look alone.
std::optional<ProgramInterpreter> loaderOf(const ExecEvents &exec, const ExecEvents::Record &record)
{
    const QByteArray root = "/proc/" + QByteArray::number(record.process) + "/root";
    const UniqueDescriptor rootFd(::open(root.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const UniqueDescriptor file = rootFd.isOpen() ? exec.openFile(record) : UniqueDescriptor();
    if (!file.isOpen())
        return std::nullopt;
    return programInterpreter(file.get(), rootFd.get());
}

// The process a record names, as a classifier takes it.
ProcessEntry entryOf(const ExecEvents::Record &record, quint64 startTime)
{
    ProcessEntry entry;
    entry.pid = record.process;
    entry.uid = entry.realUid = record.uid;
    entry.path = record.path;
    entry.deleted = record.deleted;
    entry.identity = {record.device, record.inode, startTime};
    entry.parentPid = record.parent;
    return entry;
}

} // namespace

// Tells what gathered at most once a minute: at once when the last telling is a minute ago, else
// once the minute is over.
class OncePerMinute {
public:
    explicit OncePerMinute(std::function<void()> tell) : m_tell(std::move(tell)) {}

    void due(QObject *context)
    {
        if (m_pending)
            return;
        const qint64 now = Clock::instance().monotonicMs();
        if (m_toldMs && now - *m_toldMs < kTellIntervalMs) {
            m_pending = true;
            Clock::instance().singleShot(*m_toldMs + kTellIntervalMs - now, context, [this] {
                m_pending = false;
                m_toldMs = Clock::instance().monotonicMs();
                m_tell();
            });
            return;
        }
        m_toldMs = now;
        m_tell();
    }

private:
    std::function<void()> m_tell;
    std::optional<qint64> m_toldMs;
    bool m_pending = false;
};

class ProcessEventsPrivate : public QObject {
    Q_OBJECT
public:
    ProcessEventsPrivate(ProcessEvents::Handlers handlers, applications::ApplicationClassifier classifier,
                         ProcessEvents::Backend backend, int pollIntervalMs, ExecEvents::Options exec)
        : m_handlers(std::move(handlers)), m_classifier(std::move(classifier))
    {
        QString refusal = QStringLiteral("it takes root");
        if (backend == ProcessEvents::Backend::Automatic && ::geteuid() == 0) {
            ExecEvents::Handlers execHandlers;
            // A desktop entry written before a start is told before its record is read.
            execHandlers.recordsCame = [this] { m_classifier.rescanIfChanged(); };
            execHandlers.record = [this](ExecEvents::Record &record) { took(record); };
            execHandlers.dropped = [this](const ExecEvents::Losses &losses) { dropped(losses); };
            m_exec = std::make_unique<ExecEvents>(m_classifier.uid(), execHandlers, std::move(exec));
            if (!m_exec->isOpen()) {
                refusal = QStringLiteral("the kernel refused: %1").arg(m_exec->failure());
                m_exec.reset();
            }
        } else if (backend == ProcessEvents::Backend::Poller) {
            refusal = QStringLiteral("the poller was chosen");
        }
        if (m_exec) {
            m_awaitTimer.setInterval(kExecDoneCheckMs);
            connect(&m_awaitTimer, &QTimer::timeout, this, &ProcessEventsPrivate::lookForAwaited);
            lookAgain(false);
            return;
        }
        m_limits = QStringLiteral("program starts cannot be followed from the kernel's exec events (%1), so "
                                  "/proc is looked at %2 instead: a program that starts and ends between "
                                  "two looks is not checked at launch")
                       .arg(refusal, pollIntervalMs == 1000
                                         ? QStringLiteral("once a second")
                                         : QStringLiteral("every %1 s").arg(pollIntervalMs / 1000.0));
        resync(false);
        connect(&m_timer, &QTimer::timeout, this, [this] { resync(true); });
        m_timer.start(pollIntervalMs);
    }
    ~ProcessEventsPrivate() override
    {
        // Its records would come to this object.
        m_exec.reset();
        for (const auto &[pid, running] : m_running)
            HeldProcesses::release(pid, running.startTime);
    }

    void setWatching(bool watching)
    {
        if (!m_exec || watching == m_exec->isMarked())
            return;
        // What runs is read before starts are followed: a start read afterwards would be known
        // without being told when its record came.
        if (watching)
            lookAgain(false);
        m_exec->setMarked(watching);
    }

    struct Known {
        quint64 startTime = 0;
        std::optional<QVariantMap> application;
        int recheckTurns = 0; // left while it may still exec
    };

    // A told application's pidfd, which says when it ends and reaches it for a kill.
    struct Running {
        UniqueDescriptor handle;
        std::unique_ptr<QSocketNotifier> end;
        quint64 startTime = 0;
    };

    // A start that may be an application's, until its process runs it.
    struct Awaited {
        ExecEvents::Record record;
        qint64 sinceMs = 0;
        // Once its process runs it: its start time and its parent's executable.
        std::optional<quint64> startTime;
        QString parentPath;
        // Whether its process could be read at all (else it was out of reach, not gone).
        bool read = false;
    };

    void took(ExecEvents::Record &record)
    {
        if (record.ended) {
            lookForRunsOf(record);
            return;
        }
        const qint64 pid = record.process;
        // The loader a start opens after its program is skipped, whatever became of the start
        // meanwhile (a loader that runs in a desktop's application cgroup would be taken for an
        // application); it is kept until the process's next record or the end of its application.
        const auto loader = m_loaders.constFind(pid);
        const bool isLoader =
            loader != m_loaders.cend() && *loader == ProgramInterpreter{record.device, record.inode};
        m_loaders.remove(pid);
        if (isLoader || record.script || runsAlready(pid, record))
            return;
        // The process starts something new: what it ran has ended.
        ended(pid);
        if (const auto awaited = m_awaited.find(pid); awaited != m_awaited.end()) {
            ExecEvents::Record earlier = std::move(awaited->second.record);
            m_awaited.erase(awaited);
            tellGone(earlier);
        }
        // Most programs the user starts are no applications, which is all that need be known.
        if (!m_classifier.mayBeApplication(record.uid, record.path, [&] {
                return applications::isApplicationCgroup(cgroupOrParents(pid, record.parent));
            }))
            return;
        if (const std::optional<ProgramInterpreter> interpreter = loaderOf(*m_exec, record))
            m_loaders.insert(pid, *interpreter);
        Awaited &awaited = m_awaited[pid];
        awaited.record = std::move(record);
        awaited.sinceMs = Clock::instance().monotonicMs();
        lookForAwaited();
    }

    // Whether the application known at pid runs the file of record already: its start was read
    // from /proc before its record came.
    bool runsAlready(qint64 pid, const ExecEvents::Record &record) const
    {
        const auto found = m_known.constFind(pid);
        if (found == m_known.cend() || !found->application)
            return false;
        const std::optional<ProcessIdentity> identity = Workspace::launchedProcess(*found->application);
        return identity && identity->device == record.device && identity->inode == record.inode;
    }

    // Each awaited start whose process runs it now is examined; each that is gone is told so.
    void lookForAwaited()
    {
        std::vector<qint64> settled;
        for (auto &[pid, awaited] : m_awaited) {
            if (settle(awaited))
                settled.push_back(pid);
        }
        for (const qint64 pid : settled) {
            // A handler told of an earlier one may have turned the event loop meanwhile.
            const auto found = m_awaited.find(pid);
            if (found == m_awaited.end())
                continue;
            Awaited awaited = std::move(found->second);
            m_awaited.erase(found);
            if (awaited.startTime) {
                examineStarted(awaited);
                continue;
            }
            // A process that still runs but could not be read (no descriptor to spare) went by
            // unexamined; it was never seen to run something else.
            if (!awaited.read && !hasEnded(awaited.record.handle.get())) {
                ExecEvents::Losses loss;
                loss.lost = 1;
                dropped(loss);
                continue;
            }
            tellGone(awaited.record);
        }
        if (m_awaited.empty())
            m_awaitTimer.stop();
        else if (!m_awaitTimer.isActive())
            m_awaitTimer.start();
    }

    // Whether an awaited start is settled: its process runs it (its start time read), or it is
    // gone.
    static bool settle(Awaited &awaited)
    {
        const ExecEvents::Record &record = awaited.record;
        ProcessEntry process;
        const bool read = record.handle.isOpen() &&
                          applications::readProcessWithParent(record.process, process, awaited.parentPath);
        awaited.read = awaited.read || read;
        if (read && process.identity.device == record.device && process.identity.inode == record.inode &&
            signalThroughHandle(record.handle.get(), 0)) {
            // Read before the handle said the process lives: what was read is that process's.
            awaited.startTime = process.identity.startTime;
            // A thread's exec is done: the thread that was the user's is the process now.
            if (record.byThread)
                awaited.record.uid = process.realUid;
            return true;
        }
        return hasEnded(record.handle.get()) ||
               Clock::instance().monotonicMs() - awaited.sinceMs > kExecDoneBoundMs;
    }

    void examineStarted(Awaited &awaited)
    {
        ExecEvents::Record &record = awaited.record;
        const ProcessEntry process = entryOf(record, *awaited.startTime);
        std::optional<QVariantMap> application =
            m_classifier.classify(process, awaited.parentPath, applications::processCgroup(record.process));
        if (application)
            keepLaunched(record.process, process.identity, *application, std::move(record.handle), true);
    }

    // An application that runs in process pid as identity says: known from now on, what acts on
    // its launch reaches that process only, and handle tells of its end; told launched when
    // raise.
    void keepLaunched(qint64 pid, const ProcessIdentity &identity, QVariantMap application,
                      UniqueDescriptor handle, bool raise)
    {
        Workspace::setLaunchedProcess(application, identity);
        Workspace::setLaunchedRun(application, processRunOf(handle.get()));
        m_known[pid] = {identity.startTime, application, 0};
        hold(pid, identity.startTime, std::move(handle));
        if (raise && m_handlers.launched)
            m_handlers.launched(application);
    }

    // A start whose process no longer runs it by the time it was looked for: told launched as
    // having ended (or as running another program, which it then does), with the file it started
    // and its run, then terminated, with the user it had at its start and its parent's cgroup
    // where its own is gone.
    void tellGone(const ExecEvents::Record &record)
    {
        const ProcessEntry process = entryOf(record, 0);
        std::optional<QVariantMap> application =
            m_classifier.classify(process, applications::processExecutable(record.parent),
                                  cgroupOrParents(record.process, record.parent));
        if (!application)
            return;
        Workspace::setUnexaminedLaunch(*application, record.device, record.inode,
                                       processHasEnded(record.handle.get()));
        Workspace::setLaunchedRun(*application, processRunOf(record.handle.get()));
        if (m_handlers.launched)
            m_handlers.launched(*application);
        if (m_handlers.terminated)
            m_handlers.terminated(*application);
    }

    // Keeps the handle of a told application: its end, and the kill's way to it.
    void hold(qint64 pid, quint64 startTime, UniqueDescriptor handle)
    {
        Running &running = m_running[pid];
        running.startTime = startTime;
        running.handle = std::move(handle);
        running.end = std::make_unique<QSocketNotifier>(running.handle.get(), QSocketNotifier::Read);
        connect(running.end.get(), &QSocketNotifier::activated, this, [this, pid] { ended(pid); });
        HeldProcesses::hold(pid, startTime, running.handle.get());
    }

    void letGo(qint64 pid)
    {
        const auto found = m_running.find(pid);
        if (found == m_running.end())
            return;
        HeldProcesses::release(pid, found->second.startTime);
        // Its notifier may be the one that tells of the end now.
        found->second.end->setEnabled(false);
        found->second.end.release()->deleteLater();
        m_running.erase(found);
    }

    // Starts went unexamined: the user's applications that run now are read afresh at once, and
    // the loss is told at most once a minute with what gathered meanwhile. Starts whose user is
    // unknown go with a loss, or are told on their own.
    void dropped(const ExecEvents::Losses &losses)
    {
        m_unattributedStarts += losses.unattributed;
        if (!losses.overflowed && losses.lost == 0 && losses.failure.isEmpty()) {
            if (m_unattributedStarts != 0)
                m_unattributedTelling.due(this);
            return;
        }
        lookAgain(true);
        m_missed.overflowed |= losses.overflowed;
        m_missed.lost += losses.lost;
        if (!losses.failure.isEmpty())
            m_missed.failure = losses.failure;
        m_missed.ended |= losses.ended;
        m_missedTelling.due(this);
    }

    // What went by unexamined, in as many words as are known: the kernel gives no count of the
    // starts it dropped from its full queue.
    void tellMissed()
    {
        const ExecEvents::Losses missed = std::exchange(m_missed, {});
        if (!m_handlers.missed || (!missed.overflowed && missed.lost == 0 && missed.failure.isEmpty()))
            return;
        QStringList parts;
        if (missed.overflowed)
            parts << QStringLiteral(
                "program starts went by unexamined (the kernel's queue of exec events was full)");
        if (missed.lost != 0)
            parts << QStringLiteral(
                         "%1 %2 program starts could not be examined (the kernel could not hand their "
                         "process over, or their file could not be opened)")
                         .arg(missed.overflowed ? QStringLiteral("and") : QString(),
                              QString::number(missed.lost))
                         .trimmed();
        if (missed.ended)
            parts << QStringLiteral("the reader of exec events failed (%1): program starts can no longer be "
                                    "followed")
                         .arg(missed.failure);
        else if (!missed.failure.isEmpty())
            parts << QStringLiteral("the reader of exec events failed (%1) and started again")
                         .arg(missed.failure);
        QString reason = parts.join(QStringLiteral(", "));
        if (const quint64 unknown = std::exchange(m_unattributedStarts, 0); unknown != 0)
            reason +=
                QStringLiteral(", and %1 ended before they were read, whose user is unknown").arg(unknown);
        m_handlers.missed(reason);
    }

    void tellUnattributed()
    {
        const quint64 count = std::exchange(m_unattributedStarts, 0);
        if (count == 0 || !m_handlers.unattributed)
            return;
        m_handlers.unattributed(
            QStringLiteral("%1 program starts ended before they were read: whose they were is unknown")
                .arg(count));
    }

    // The processes that run now; a known one that no longer runs has ended. Nothing when they
    // could not be read: then nothing has ended either.
    QList<qint64> runningPids()
    {
        const std::optional<QList<qint64>> pids = listPids();
        if (!pids)
            return {};
        const QSet<qint64> now(pids->cbegin(), pids->cend());
        const QList<qint64> known = m_known.keys();
        for (const qint64 pid : known) {
            if (!now.contains(pid))
                ended(pid);
        }
        return *pids;
    }

    // The user's applications that run now and are not known yet, read from /proc (raised as
    // launches when raise): at the start, when watching starts, after a loss.
    void lookAgain(bool raise)
    {
        const QList<qint64> pids = runningPids();
        for (const qint64 pid : pids) {
            if (!m_known.contains(pid) && m_awaited.find(pid) == m_awaited.end())
                examineRunning(pid, raise);
        }
    }

    // A start whose process had ended before it was read (whose user is unknown) of a file that
    // may be one of the user's applications: the user's processes that run the file now and are
    // not known yet (a child it forked at once) are examined, and raised as launches.
    void lookForRunsOf(const ExecEvents::Record &record)
    {
        if (record.inode == 0 ||
            !m_classifier.mayBeApplication(m_classifier.uid(), record.path, [] { return false; }))
            return;
        const UniqueDescriptor proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!proc.isOpen())
            return;
        for (const QByteArray &name : processesRunningFile(proc.get(), record.device, record.inode)) {
            const qint64 pid = name.toLongLong();
            if (!m_known.contains(pid) && m_awaited.find(pid) == m_awaited.end())
                examineRunning(pid, true);
        }
    }

    void examineRunning(qint64 pid, bool raise)
    {
        // The handle first: the process that still lives once it was read is the one read.
        UniqueDescriptor handle(openProcessHandle(pid));
        ProcessEntry process;
        QString parentPath;
        if (!handle.isOpen() || !applications::readProcessWithParent(pid, process, parentPath) ||
            process.realUid != m_classifier.uid() || !signalThroughHandle(handle.get(), 0))
            return;
        std::optional<QVariantMap> application =
            m_classifier.classify(process, parentPath, applications::processCgroup(pid));
        if (application)
            keepLaunched(pid, process.identity, *application, std::move(handle), raise);
    }

    void ended(qint64 pid)
    {
        letGo(pid);
        m_loaders.remove(pid);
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
        if (!known.application)
            return;
        // What acts on the launch later reaches this process only.
        Workspace::setLaunchedProcess(*known.application, process.identity);
        if (raise && m_handlers.launched)
            m_handlers.launched(*known.application);
    }

    // One turn of the poller (raise) or its first look: the pid-set difference with /proc.
    void resync(bool raise)
    {
        if (raise)
            m_classifier.rescanIfChanged();
        const QList<qint64> pids = runningPids();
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
    QString m_limits;
    QTimer m_timer;
    QHash<qint64, Known> m_known;
    // With the kernel's exec events:
    std::unordered_map<qint64, Running> m_running;
    std::unordered_map<qint64, Awaited> m_awaited;
    QHash<qint64, ProgramInterpreter> m_loaders;
    QTimer m_awaitTimer;
    ExecEvents::Losses m_missed; // since the last telling
    quint64 m_unattributedStarts = 0;
    OncePerMinute m_missedTelling{[this] { tellMissed(); }};
    OncePerMinute m_unattributedTelling{[this] { tellUnattributed(); }};
    std::unique_ptr<ExecEvents> m_exec;
};

ProcessEvents::ProcessEvents(Handlers handlers, applications::ApplicationClassifier classifier,
                             Backend backend, int pollIntervalMs, ExecEvents::Options exec)
    : d(std::make_unique<ProcessEventsPrivate>(std::move(handlers), std::move(classifier), backend,
                                               pollIntervalMs, std::move(exec)))
{
}

ProcessEvents::~ProcessEvents() = default;

bool ProcessEvents::followsExecEvents() const
{
    return d->m_exec != nullptr;
}

QString ProcessEvents::limits() const
{
    return d->m_limits;
}

void ProcessEvents::setWatching(bool watching)
{
    d->setWatching(watching);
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
