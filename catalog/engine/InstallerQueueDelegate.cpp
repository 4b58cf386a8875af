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
    std::lock_guard lock(m_mutex);
    m_plugin->addProcess(row);
    m_pluginQueue.push_back(row);
    const Row current = m_runningProcess.lock();
    if (current && !current->isPending())
        return;
    startNextLocked();
}

bool InstallerQueueDelegate::containsActiveID(qint64 id, const QString &type)
{
    return m_plugin->containsActiveID(id, type);
}

void InstallerQueueDelegate::startNextProcess()
{
    std::lock_guard lock(m_mutex);
    startNextLocked();
}

void InstallerQueueDelegate::startNextLocked()
{
    const Row current = m_runningProcess.lock();
    if (m_pluginQueue.empty())
        closeRun(current);
    else
        startFirstWaiting(current);
}

void InstallerQueueDelegate::startFirstWaiting(const Row &current)
{
    if (current && current->process()->userLevelMdmEnabled())
        m_userLevelMdmEnabled = true;
    const Row next = m_pluginQueue.front();
    m_pluginQueue.pop_front();
    m_runningProcess = next;
    const auto item = next->process();
    if (item->enableUserLevelMdm() && m_userLevelMdmEnabled)
        item->setEnableUserLevelMdm(false);
    NotificationCenter::defaultCenter().post(TableRefreshNotification);
    next->runProcess();
}

void InstallerQueueDelegate::closeRun(const Row &current)
{
    const bool wasPending = current && current->isPending();
    const Row pending = m_plugin->lastPendingProcess();
    m_runningProcess = pending;
    if (!wasPending)
        NotificationCenter::defaultCenter().post(StatusLabelClearNotification);
    if (pending)
        pending->process()->restoreProgressBar();
    if (m_kesmarRequired.exchange(false))
        runZUNOKesmar();
    m_userLevelMdmEnabled = false;
}

InstallerQueueDelegate::Row InstallerQueueDelegate::runningProcess() const
{
    std::lock_guard lock(m_mutex);
    return m_runningProcess.lock();
}

bool InstallerQueueDelegate::isRunningProcess(const InstallerQueueProcessBinder &row) const
{
    std::lock_guard lock(m_mutex);
    return m_runningProcess.lock().get() == &row || row.isPending();
}

void InstallerQueueDelegate::removeMe(const Row &row)
{
    std::lock_guard lock(m_mutex);
    m_pluginQueue.remove(row);
    const bool wasPending = row->isPending();
    row->stop();
    row->setPending(false);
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
