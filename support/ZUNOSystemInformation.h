#pragma once
// The running system's product name, version and build, read once per process from
// sw_vers and shared by every instance, and the user logged in at the console.

#include "support/ZUNOOperatingSystem.h"

#include <QString>
#include <memory>

namespace zuno::support {

class ZUNOSystemInformation {
public:
    static ZUNOSystemInformation systemInformation() { return {}; }

    // The cached object of the running system, built on first use. Throws
    // OperatingSystemVersionNotFound when a field is missing and ZUNOException when sw_vers
    // cannot be started; the cache then stays empty and the next call tries again.
    std::shared_ptr<ZUNOOperatingSystem> currentOperatingSystem() const;
    // The console user's short name, or "" when nobody is logged in; asked every time.
    QString currentlyLoggedInUsername() const;
    // The whole standard output of "/usr/bin/sw_vers"; throws ZUNOException when it cannot start.
    QString sw_versOutput() const;

    // The value of the line "ProductVersion", "ProductName" or "BuildVersion" of sw_vers
    // output; throw OperatingSystemVersionNotFound when the line is missing.
    QString getVersionStringFromString(const QString &output) const;
    QString getProductNameFromString(const QString &output) const;
    QString getBuildVersionFromString(const QString &output) const;

    // Empties the process's cache: the next currentOperatingSystem runs sw_vers again.
    static void resetStaticVariables();
};

} // namespace zuno::support
