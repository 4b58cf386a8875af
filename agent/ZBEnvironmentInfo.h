#pragma once
// Facts about the running agent and its host for the command framework, the client log and
// the agent: computer name, process id, user ids, the supported OS release. What is costly to
// find (computer name, IP address) is cached for the process until invalidateCachedData.
// Safe from any thread.

#include <QString>

namespace zuno::agent {

class ZBEnvironmentInfo {
public:
    ZBEnvironmentInfo() = delete;

    // Forgets the cached computer name and IP address.
    static void invalidateCachedData();
    static void setApplicationLocation(const QString &path);
    static QString applicationLocation();
    // The first connected network service's address (ZUNONetworkInterface); cached.
    static QString ipAddress();
    static qint32 getProcessId();
    // The machine's name (platform::ComputerName), else the host name stored in the system's
    // configuration, else "No Name"; cached.
    static QString getComputerName();

    // Sets the real uid to the effective one ("Attempt to setuid failed." in verbose mode
    // when that fails) and answers the real uid.
    static quint32 uidCheck();
    static bool isRunningAsRoot();
    // Throws ZUNOException "ZUNO Root User" unless isRunningAsRoot.
    static void rootCheck();
    // Whether the process has root's effective uid while the user it started for is not root
    // (a set-uid start): its children must then get nothing of that user's environment.
    static bool isElevatedForSessionUser();

    // Each throws ZUNOException "ZUNO OS Version" with "This application must be run on Mac
    // OS X v<version> or later." when the running OS (sw_vers) is older than the version.
    static void supportedOSCheck();
    static void lionOrGreaterCheck();
    static void mountainLionOrGreaterCheck();
    static void osVersionCheck(const QString &version);
    static bool isMountainLionOrGreater();
    static bool isLionOrGreater();

    // Seconds since 1 January 1970 (platform::Clock).
    static qint32 currentTime();
    // The machine's type as "uname -m" prints it (platform::machineType); "" when the system
    // does not tell.
    static QString getArchitectureType();
};

} // namespace zuno::agent
