#pragma once
// What a row of the installer queue needs of the runner that queued it: the pane as rows see
// it, the next row's start, whether the row is the current one, and its removal. The runner
// (InstallerQueueDelegate) implements it; a row holds it weakly (setMaster).
//
// Threads: as the runner's own operations (InstallerQueueDelegate.h).

#include <memory>

namespace ovane {

class InstallerQueueProcessBinder;
class InstallerQueueRowHost;

class InstallerQueueRowRunner {
public:
    virtual ~InstallerQueueRowRunner() = default;

    virtual std::shared_ptr<InstallerQueueRowHost> rowHost() const = 0;
    virtual void startNextProcess() = 0;
    virtual bool isRunningProcess(const InstallerQueueProcessBinder &row) const = 0;
    virtual void removeMe(const std::shared_ptr<InstallerQueueProcessBinder> &row) = 0;
};

} // namespace ovane
