#pragma once
// The running process's id and the owner of a process.

#include <QString>

namespace zuno::core {

class ZUNOProcessInfo {
public:
    ZUNOProcessInfo() = delete;

    static qint64 currentProcessId();
    // What "/bin/ps u -p <pid>" prints, trimmed; null when ps could not be run.
    static QString getOsInfoRawDataForProcessId(qint64 pid);
    // The user name that owns the process, in full; null when there is no such process.
    static QString userNameForProcessId(qint64 pid);
};

} // namespace zuno::core
