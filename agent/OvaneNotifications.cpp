#include "agent/OvaneNotifications.h"

#include "agent/BSDProcessList.h"
#include "agent/ZBLogging.h"
#include "platform/Clock.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/ProcessTable.h"
#include "platform/SessionLauncher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace zuno::agent {

namespace {

constexpr qint64 kPauseAfterLaunchMs = 2000;
const QString kOvaneExecutableName = QStringLiteral("Ovane");

// The click's report, made without the OvaneNotifications that took the click: it comes
// 2 seconds after a launch, when that object may be gone.
void reportClick(OvanePreferences &prefs, const QVariantMap &userInfo)
{
    using platform::DistributedNotificationCenter;
    prefs.addToOvanePlistBadgeQty(-1);
    auto &center = DistributedNotificationCenter::defaultCenter();
    center.postNotificationName(OvaneBadgeUpdateNotification, QString(), {},
                                DistributedNotificationCenter::DeliverImmediately);
    center.postNotificationName(OvaneNotificationClickedNotification, QString(), userInfo,
                                DistributedNotificationCenter::DeliverImmediately);
}

} // namespace

OvaneNotifications::OvaneNotifications() : m_ovanePrefs(std::make_shared<OvanePreferences>()) {}

OvaneNotifications::OvaneNotifications(std::shared_ptr<OvanePreferences> prefs)
    : m_ovanePrefs(std::move(prefs))
{
}

OvaneNotifications::~OvaneNotifications() = default;

bool OvaneNotifications::isOvaneNotification(const QVariantMap &userInfo)
{
    return userInfo.value(QStringLiteral("ovanealert")).toBool();
}

void OvaneNotifications::processOvaneNotification(const QVariantMap &userInfo)
{
    launchOvaneIfNotRunning([prefs = m_ovanePrefs, userInfo] { reportClick(*prefs, userInfo); });
}

void OvaneNotifications::launchOvaneIfNotRunning(const std::function<void()> &then)
{
    if (isOvaneRunning()) {
        then();
        return;
    }
    launchOvane();
    // Ovane gets its time to start while the event loop goes on serving; the pause also
    // follows a failed launch.
    platform::Clock::instance().singleShot(kPauseAfterLaunchMs, QCoreApplication::instance(), then);
}

bool OvaneNotifications::isOvaneRunning() const
{
    const std::optional<QVariantList> processes = runningProcesses();
    if (!processes)
        return false;
    return std::any_of(processes->cbegin(), processes->cend(),
                       [](const QVariant &process) { return processIsOvane(process.toMap()); });
}

std::optional<QVariantList> OvaneNotifications::runningProcesses() const
{
    return BSDProcessList::getProcessList(m_processTable ? *m_processTable
                                                         : platform::ProcessTable::system());
}

bool OvaneNotifications::processIsOvane(const QVariantMap &process)
{
    QString path = process.value(QStringLiteral("path")).toString();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.section(QLatin1Char('/'), -1) == kOvaneExecutableName;
}

void OvaneNotifications::launchOvane()
{
    if (!launchApplicationWithPath(m_ovanePath))
        ZBLogging::logEventAndPrintVerbose(
            QStringLiteral("Unable to launch Ovane at %1 with a notification.").arg(m_ovanePath));
}

bool OvaneNotifications::launchApplicationWithPath(const QString &path)
{
    if (path.isEmpty())
        return false;
    // The path names Ovane's program, or the folder it was installed in.
    QString program = path;
    if (QFileInfo(path).isDir())
        program = QDir(path).filePath(kOvaneExecutableName);
    const QFileInfo info(program);
    if (!info.isFile() || !info.isExecutable())
        return false;
    return platform::launchInUserSession({info.absoluteFilePath()}).started;
}

void OvaneNotifications::tellOvaneAboutNotification(const QVariantMap &userInfo)
{
    reportClick(*m_ovanePrefs, userInfo);
}

} // namespace zuno::agent
