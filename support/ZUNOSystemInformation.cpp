#include "support/ZUNOSystemInformation.h"
#include "platform/ConsoleUser.h"
#include "platform/SystemVersion.h"
#include "platform/ToolMap.h"
#include "support/CharacterSet.h"
#include "support/OperatingSystemVersionNotFound.h"
#include "support/ZUNOManipulation.h"

#include <QMutex>
#include <utility>

namespace zuno::support {

namespace {

const QString kSwVers = QStringLiteral("/usr/bin/sw_vers");

QMutex g_cacheMutex;
std::shared_ptr<ZUNOOperatingSystem> g_currentOperatingSystem;

// The second ":"-field of the first line that begins with key. A line with the key but no
// ":" gives no value, as if the line were missing.
QString fieldValue(const QString &output, const QString &key, const QString &name, const QString &reason)
{
    for (const QString &line : CharacterSet::newlines().split(output)) {
        const QString stripped = ZUNOManipulation::strip(line);
        if (!stripped.startsWith(key))
            continue;
        const QStringList fields = stripped.split(QLatin1Char(':'));
        if (fields.size() < 2)
            break;
        return ZUNOManipulation::strip(fields.at(1));
    }
    throw OperatingSystemVersionNotFound(name, reason);
}

} // namespace

std::shared_ptr<ZUNOOperatingSystem> ZUNOSystemInformation::currentOperatingSystem() const
{
    {
        QMutexLocker lock(&g_cacheMutex);
        if (g_currentOperatingSystem)
            return g_currentOperatingSystem;
    }
    // sw_vers runs without the lock; two first calls at once both run it, and the first
    // answer kept is everyone's.
    const QString output = sw_versOutput();
    auto current = std::make_shared<ZUNOOperatingSystem>(getVersionStringFromString(output));
    current->setProductName(getProductNameFromString(output));
    current->setBuildVersion(getBuildVersionFromString(output));
    QMutexLocker lock(&g_cacheMutex);
    if (!g_currentOperatingSystem)
        g_currentOperatingSystem = current;
    return g_currentOperatingSystem;
}

QString ZUNOSystemInformation::currentlyLoggedInUsername() const
{
    return platform::ConsoleUser::instance().userName();
}

QString ZUNOSystemInformation::sw_versOutput() const
{
    const QString output = platform::swVersOutput();
    if (output.isNull())
        throw ZUNOException(QStringLiteral("NSInvalidArgumentException"),
                            platform::toolNotStartedReason(kSwVers));
    return output;
}

QString ZUNOSystemInformation::getVersionStringFromString(const QString &output) const
{
    return fieldValue(output, QStringLiteral("ProductVersion"),
                      QStringLiteral("Operating System Version Not Found"),
                      QStringLiteral("Operating System Version was not found"));
}

QString ZUNOSystemInformation::getProductNameFromString(const QString &output) const
{
    return fieldValue(output, QStringLiteral("ProductName"), QStringLiteral("Product Name Not Found"),
                      QStringLiteral("Operating System Product Name was not found"));
}

QString ZUNOSystemInformation::getBuildVersionFromString(const QString &output) const
{
    return fieldValue(output, QStringLiteral("BuildVersion"), QStringLiteral("Build Version Not Found"),
                      QStringLiteral("Operating System Build version was not found"));
}

void ZUNOSystemInformation::resetStaticVariables()
{
    std::shared_ptr<ZUNOOperatingSystem> dropped;
    QMutexLocker lock(&g_cacheMutex);
    dropped = std::exchange(g_currentOperatingSystem, nullptr);
}

} // namespace zuno::support
