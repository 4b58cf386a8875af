#include "agent/PolicyRun.h"

#include "agent/ZBLogging.h"
#include "daemonlink/ZUNODaemonMessages.h"
#include "platform/ZUNOException.h"

#include <utility>

namespace zuno::agent {

using namespace daemonlink;
using ZUNODaemonMessages::responseTo;

namespace {

constexpr qsizetype MaxUserArgumentLength = 256;

bool isUserNameCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('-') ||
           c == QLatin1Char('@');
}

} // namespace

PolicyRun::PolicyRun(const QVariantMap &request, Post post, UserLookup lookup)
    : m_request(request), m_post(std::move(post)), m_lookup(std::move(lookup))
{
}

QString PolicyRun::userArgument(const QString &user)
{
    const QString name = user.trimmed();
    if (name.isEmpty() || name.size() > MaxUserArgumentLength || name.startsWith(QLatin1Char('-')) ||
        !std::all_of(name.cbegin(), name.cend(), isUserNameCharacter))
        return QStringLiteral("");
    return name;
}

QStringList PolicyRun::commandLine(qint64 policyId, const QString &user)
{
    return ZBClientToolCommand({QStringLiteral("policy"), QStringLiteral("-id"), QString::number(policyId),
                                QStringLiteral("-showSteps"), QStringLiteral("-username"), user,
                                QStringLiteral("-ovaneOnly"), QStringLiteral("-forceNoKesmar")});
}

void PolicyRun::sendMessageReceived()
{
    m_post(responseTo(m_request, MessageReceivedResponse));
}

void PolicyRun::sendPolicyStarted(qint64 processId)
{
    m_post(responseTo(m_request, StartedResponse, {{ProcessIdKey, processId}}));
}

void PolicyRun::run()
{
    const qint64 policyId = ZUNODaemonMessages::integerValue(m_request.value(EntityIdKey));
    ZBLogging::printlnVerbose(QStringLiteral("Starting policy id %1").arg(policyId));
    QString user;
    const QString vrqUrl = m_request.value(VrqUrlKey).toString();
    if (!vrqUrl.isEmpty() && m_lookup) {
        // On the worker nothing above would catch it: a failed lookup is an empty user.
        try {
            user = m_lookup(vrqUrl, m_request.value(AllowInvalidCertificateKey).toBool());
        } catch (const ZUNOException &exception) {
            ZBLogging::logEventAndPrint(
                QStringLiteral("Exception occurred while getting the LDAP user: %1").arg(exception.reason()));
        }
    }
    m_task.setDelegate(this);
    ZUNOError error;
    const QString output =
        m_task.execute(commandLine(policyId, userArgument(user)), QString(), &error, false, true);
    m_task.setDelegate(nullptr);
    if (!error.isNull() && !m_killed) {
        // The client log says why, as the catalog's row does.
        ZBLogging::logEvent(QStringLiteral("Policy id %1 failed: %2")
                                .arg(policyId)
                                .arg(ZUNODaemonMessages::policyFailureReason(output, error)));
        m_post(responseTo(m_request, PolicyErrorResponse, {{ErrorKey, QVariant::fromValue(error)}}));
    } else {
        m_post(responseTo(m_request, FinishedResponse));
    }
    if (m_finished)
        m_finished();
}

void PolicyRun::terminate()
{
    m_task.terminate();
}

void PolicyRun::taskStartedProcess(ZUNOTask &task)
{
    m_processId = task.processId();
    sendPolicyStarted(task.processId());
}

void PolicyRun::taskReadString(ZUNOTask &, const QString &chunk)
{
    m_post(responseTo(m_request, OutputDataResponse, {{DataKey, chunk}}));
}

PolicyQueue::PolicyQueue() : m_worker(new platform::QueuedCallReceiver)
{
    m_thread.setObjectName(QStringLiteral("policy runs"));
    m_worker->moveToThread(&m_thread);
    platform::followThreadEnd(m_thread);
    m_thread.start();
}

PolicyQueue::~PolicyQueue()
{
    {
        // The runs dropped go after the lock.
        std::deque<std::shared_ptr<PolicyRun>> dropped;
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_waiting);
    }
    kill(0);
    m_thread.quit();
    platform::waitForThreadEnd(m_thread);
    // The worker's thread has ended: nothing else uses its object now.
    delete m_worker;
}

void PolicyQueue::enqueue(std::shared_ptr<PolicyRun> run)
{
    {
        std::lock_guard lock(m_mutex);
        m_waiting.push_back(std::move(run));
    }
    platform::queueCall(m_worker, [this] { drain(); });
}

bool PolicyQueue::kill(qint64 processId)
{
    std::shared_ptr<PolicyRun> run;
    {
        std::lock_guard lock(m_mutex);
        if (!m_current || (processId != 0 && m_current->processId() != processId))
            return false;
        m_current->setKilled(true);
        run = m_current;
    }
    // The runner serves the worker's event loop while it waits for the child.
    platform::queueCall(m_worker, [run] { run->terminate(); });
    return true;
}

void PolicyQueue::drain()
{
    // The runner turns this thread's event loop while a run waits: a drain posted meanwhile
    // finds one going and leaves the next run to it.
    {
        std::lock_guard lock(m_mutex);
        if (m_draining)
            return;
        m_draining = true;
    }
    for (;;) {
        std::shared_ptr<PolicyRun> run;
        {
            // The run that ended goes after the lock: its end may call into the queue.
            std::shared_ptr<PolicyRun> ended;
            std::lock_guard lock(m_mutex);
            ended = std::exchange(m_current, nullptr);
            if (m_stopping || m_waiting.empty()) {
                m_draining = false;
                return;
            }
            run = std::move(m_waiting.front());
            m_waiting.pop_front();
            run->setKilled(false);
            m_current = run;
        }
        run->run();
    }
}

} // namespace zuno::agent
