#include "agent/ZBEnvironmentInfo.h"

#include "agent/ZBLogging.h"
#include "platform/Clock.h"
#include "platform/ComputerName.h"
#include "platform/CurrentProcess.h"
#include "platform/MachineType.h"
#include "platform/ProcessRights.h"
#include "platform/ZUNOException.h"
#include "support/ZUNOManipulation.h"
#include "support/ZUNONetworkInterface.h"
#include "support/ZUNOSystemInformation.h"

#include <functional>
#include <mutex>

namespace zuno::agent {

namespace {

struct Cache {
    std::mutex mutex;
    QString computerName;
    QString ipAddress;
    QString applicationLocation;
};

Cache &cache()
{
    static Cache instance;
    return instance;
}

bool isBlank(const QString &text)
{
    return support::ZUNOManipulation::trim(text).isEmpty();
}

// The cached value of field, found with find() on first use. find() runs without the lock:
// it may run a tool, whose wait serves the thread's event loop, and a handler there may ask
// for a cached value too.
QString cached(QString Cache::*field, const std::function<QString()> &find)
{
    {
        std::lock_guard lock(cache().mutex);
        if (!(cache().*field).isNull())
            return cache().*field;
    }
    const QString found = find();
    std::lock_guard lock(cache().mutex);
    if ((cache().*field).isNull())
        cache().*field = found;
    return cache().*field;
}

// The machine's name, else the configured host name, else "No Name".
QString findComputerName()
{
    const platform::ComputerName &source = platform::ComputerName::instance();
    QString name = source.machineName();
    if (isBlank(name))
        name = source.configuredName();
    return isBlank(name) ? QStringLiteral("No Name") : name;
}

// Whether check() runs without throwing.
bool passes(void (*check)())
{
    try {
        check();
        return true;
    } catch (const ZUNOException &) {
        return false;
    }
}

} // namespace

void ZBEnvironmentInfo::invalidateCachedData()
{
    std::lock_guard lock(cache().mutex);
    cache().computerName = QString();
    cache().ipAddress = QString();
}

void ZBEnvironmentInfo::setApplicationLocation(const QString &path)
{
    std::lock_guard lock(cache().mutex);
    cache().applicationLocation = path;
}

QString ZBEnvironmentInfo::applicationLocation()
{
    std::lock_guard lock(cache().mutex);
    return cache().applicationLocation;
}

QString ZBEnvironmentInfo::ipAddress()
{
    return cached(&Cache::ipAddress, [] {
        const QString address = support::ZUNONetworkInterface::currentIPAddress();
        return address.isNull() ? QStringLiteral("") : address;
    });
}

qint32 ZBEnvironmentInfo::getProcessId()
{
    return qint32(platform::currentProcessId());
}

QString ZBEnvironmentInfo::getComputerName()
{
    return cached(&Cache::computerName, findComputerName);
}

quint32 ZBEnvironmentInfo::uidCheck()
{
    if (!platform::setUserId(platform::effectiveUserId()))
        ZBLogging::printlnVerbose(QStringLiteral("Attempt to setuid failed."));
    return platform::realUserId();
}

bool ZBEnvironmentInfo::isRunningAsRoot()
{
    return uidCheck() == 0;
}

void ZBEnvironmentInfo::rootCheck()
{
    if (!isRunningAsRoot())
        throw ZUNOException(QStringLiteral("ZUNO Root User"),
                            QStringLiteral("This application must be run as root. Try the sudo command."));
}

bool ZBEnvironmentInfo::isElevatedForSessionUser()
{
    // The user the process was started for, whatever its real uid became since.
    return platform::effectiveUserId() == 0 && platform::startingUserId() != 0;
}

void ZBEnvironmentInfo::supportedOSCheck()
{
    osVersionCheck(QStringLiteral("10.7.0"));
}

void ZBEnvironmentInfo::lionOrGreaterCheck()
{
    osVersionCheck(QStringLiteral("10.7.0"));
}

void ZBEnvironmentInfo::mountainLionOrGreaterCheck()
{
    osVersionCheck(QStringLiteral("10.8.0"));
}

void ZBEnvironmentInfo::osVersionCheck(const QString &version)
{
    const support::ZUNOOperatingSystem required(version);
    if (!support::ZUNOSystemInformation().currentOperatingSystem()->isGreaterThanOrEqualTo(required))
        throw ZUNOException(
            QStringLiteral("ZUNO OS Version"),
            QStringLiteral("This application must be run on Mac OS X v%1 or later.").arg(version));
}

bool ZBEnvironmentInfo::isMountainLionOrGreater()
{
    return passes(&ZBEnvironmentInfo::mountainLionOrGreaterCheck);
}

bool ZBEnvironmentInfo::isLionOrGreater()
{
    return passes(&ZBEnvironmentInfo::lionOrGreaterCheck);
}

qint32 ZBEnvironmentInfo::currentTime()
{
    return qint32(platform::Clock::instance().now().toSecsSinceEpoch());
}

QString ZBEnvironmentInfo::getArchitectureType()
{
    const QString type = platform::machineType();
    return type.isNull() ? QStringLiteral("") : type;
}

} // namespace zuno::agent
