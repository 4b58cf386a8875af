#include "catalog/engine/InstallerQueueDelegate.h"

#include "catalog/engine/InstallerQueue.h"
#include "catalog/engine/InstallerQueueProcessBinder.h"
#include "catalog/engine/OVDeployableObject.h"
#include "catalog/engine/ZUNOBinaryCommunication.h"
#include "catalog/engine/ZUNOPolicyTrigger.h"
#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "platform/NotificationCenter.h"
#include "platform/OperationQueue.h"

namespace ovane {

using zuno::platform::NotificationCenter;

std::shared_ptr<InstallerQueueDelegate> InstallerQueueDelegate::create()
{
    return std::make_shared<InstallerQueueDelegate>(Token{});
}

InstallerQueueDelegate::InstallerQueueDelegate(Token)
    : m_plugin(InstallerQueue::create()), m_operationQueue(std::make_shared<zuno::platform::OperationQueue>())
{
    m_plugin->loadInterface();
}

InstallerQueueDelegate::~InstallerQueueDelegate() = default;

std::shared_ptr<InstallerQueueRowHost> InstallerQueueDelegate::rowHost() const
{
    return m_plugin;
}

void InstallerQueueDelegate::addProcess(std::shared_ptr<OVDeployableObject> item)
{
    const Row row = InstallerQueueProcessBinder::initWithProcess(item);
    row->setLabel(item->name());
    row->setImage(item->image());
    if (auto *policy = dynamic_cast<ZUNOPolicyTrigger *>(item.get()))
        policy->setOperationQueue(m_operationQueue);
    if (item->requiresKesmar())
        m_kesmarRequired = true;
    row->setMaster(weak_from_this());
    // Listed before it can start, outside the runner's lock: the pane posts its update.
    m_plugin->addProcess(row);
    Step step;
    Row current; // let go after the lock
    {
        std::lock_guard lock(m_mutex);
        m_pluginQueue.push_back(row);
        current = m_runningProcess.lock();
        if (current && !current->isPending())
            return;
        step = startNextLocked();
    }
    carryOut(step);
}

bool InstallerQueueDelegate::containsActiveID(qint64 id, const QString &type)
{
    return m_plugin->containsActiveID(id, type);
}

void InstallerQueueDelegate::startNextProcess()
{
    Step step;
    {
        std::lock_guard lock(m_mutex);
        step = startNextLocked();
    }
    carryOut(step);
}

InstallerQueueDelegate::Step InstallerQueueDelegate::startNextLocked()
{
    Row current = m_runningProcess.lock();
    return m_pluginQueue.empty() ? closeRun(std::move(current)) : startFirstWaiting(std::move(current));
}

InstallerQueueDelegate::Step InstallerQueueDelegate::startFirstWaiting(Row current)
{
    if (current && current->process()->userLevelMdmEnabled())
        m_userLevelMdmEnabled = true;
    Row next = std::move(m_pluginQueue.front());
    m_pluginQueue.pop_front();
    m_runningProcess = next;
    const auto item = next->process();
    if (item->enableUserLevelMdm() && m_userLevelMdmEnabled)
        item->setEnableUserLevelMdm(false);
    // The two posts under a lock of the queue, the row's in-progress look and then its item's run:
    // under it, the items' runs reach the main thread in the order their rows were taken. The row
    // only posts them and calls nothing.
    next->runProcess();
    return {.started = std::move(next), .previous = std::move(current)};
}

InstallerQueueDelegate::Step InstallerQueueDelegate::closeRun(Row current)
{
    const bool wasPending = current && current->isPending();
    Row pending = m_plugin->lastPendingProcess();
    m_runningProcess = pending;
    m_userLevelMdmEnabled = false;
    return {.clearStatus = !wasPending,
            .resumed = std::move(pending),
            .inventory = m_kesmarRequired.exchange(false),
            .previous = std::move(current)};
}

void InstallerQueueDelegate::carryOut(const Step &step)
{
    auto &centre = NotificationCenter::defaultCenter();
    if (step.started)
        centre.post(TableRefreshNotification);
    if (step.clearStatus)
        centre.post(StatusLabelClearNotification);
    if (step.resumed)
        step.resumed->process()->restoreProgressBar();
    if (step.inventory)
        runZUNOKesmar();
}

InstallerQueueDelegate::Row InstallerQueueDelegate::runningProcess() const
{
    std::lock_guard lock(m_mutex);
    return m_runningProcess.lock();
}

bool InstallerQueueDelegate::isRunningProcess(const InstallerQueueProcessBinder &row) const
{
    // Only the reference is read under the lock: the handle lock() makes may be the row's last.
    std::weak_ptr<InstallerQueueProcessBinder> running;
    {
        std::lock_guard lock(m_mutex);
        running = m_runningProcess;
    }
    return running.lock().get() == &row || row.isPending();
}

void InstallerQueueDelegate::removeMe(const Row &row)
{
    bool wasPending = false;
    {
        std::lock_guard lock(m_mutex);
        m_pluginQueue.remove(row);
        wasPending = row->isPending();
        row->stop();
        row->setPending(false);
    }
    // Off the pane outside the runner's lock: the pane posts its update and redraws.
    if (!wasPending)
        m_plugin->removeProcess(row);
}

void InstallerQueueDelegate::killMe(const Row &row)
{
    row->kill();
}

int InstallerQueueDelegate::count() const
{
    return m_plugin->activeCount();
}

void InstallerQueueDelegate::killAllProcesses()
{
    m_plugin->killAllProcesses();
}

void InstallerQueueDelegate::retryTasksPendingVpp()
{
    m_plugin->retryTasksPendingVpp();
}

void InstallerQueueDelegate::runZUNOKesmar()
{
    auto *services = AppServices::instance();
    if (const auto link = services ? services->zunoBinaryCommunication() : nullptr)
        link->postKesmarRequestEvent();
}

} // namespace ovane
