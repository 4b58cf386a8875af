#include "catalog/sdk/AppServices.h"

#include "catalog/sdk/OvaneNotifications.h"
#include "core/ZUNOLogger.h"
#include "core/ZUNOPreferences.h"
#include "platform/AppInfo.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"

#include <QFileInfo>

namespace ovane {

using zuno::core::ZUNOLogger;
using zuno::platform::AppInfo;

namespace {

std::atomic<AppServices *> installedServices{nullptr};

std::mutex loggerMutex;
std::unique_ptr<ZUNOLogger> applicationLogger;

enum class FirstCall { Log, LogDebug };

// The marker file that switches debug output on for one installation; where a macOS bundle
// keeps "Contents/Support/debug", our program's folder stands for "Contents".
bool hasDebugMarker()
{
    return QFileInfo::exists(AppInfo::instance().bundlePath() + QStringLiteral("/Support/debug"));
}

ZUNOLogger &logger(FirstCall call)
{
    std::lock_guard lock(loggerMutex);
    if (applicationLogger)
        return *applicationLogger;
    applicationLogger = std::make_unique<ZUNOLogger>(true);
    bool debug =
        zuno::core::ZUNOPreferences::withCurrentApplication().boolForKey(QStringLiteral("debug_mode"), false);
    // Only a debug line may find the marker: a logger made by a normal line (the fatal
    // dialog's message, for one) does not look for it.
    if (!debug && call == FirstCall::LogDebug)
        debug = hasDebugMarker();
    applicationLogger->setDebugEnabled(debug);
    return *applicationLogger;
}

} // namespace

AppServices *AppServices::instance()
{
    return installedServices;
}

void AppServices::setInstance(AppServices *services)
{
    installedServices = services;
}

void AppServices::log(const QString &message)
{
    logger(FirstCall::Log).log(message);
}

void AppServices::logDebug(const QString &message)
{
    logger(FirstCall::LogDebug).logDebug(message);
}

void AppServices::resetLogger()
{
    // The logger goes after the lock: its end closes its file.
    std::unique_ptr<ZUNOLogger> gone;
    std::lock_guard lock(loggerMutex);
    gone.swap(applicationLogger);
}

QString AppServices::getAppVersion()
{
    return AppInfo::instance().version();
}

QString AppServices::appTitle()
{
    std::call_once(m_appTitleOnce, [this] {
        const QVariant title = AppInfo::instance().infoValue(QStringLiteral("WindowTitle"));
        m_appTitle = title.isValid() ? title.toString()
                                     : QFileInfo(AppInfo::instance().executablePath()).completeBaseName();
    });
    return m_appTitle;
}

QImage AppServices::imageNamed(const QString &name)
{
    return QImage(QStringLiteral(":/ovane/images/") + name);
}

void AppServices::clearToolbarMessage()
{
    zuno::platform::Clock::instance().sleepMs(2000);
    zuno::platform::NotificationCenter::defaultCenter().post(StatusLabelClearNotification);
}

} // namespace ovane
