#pragma once
// The installer queue's runner: catalog items join it, each wrapped in a row of the pane,
// and run one at a time in the order they came; a row whose item waits for something
// outside (pending) lets the next one start. It also closes each run of the queue: one
// inventory request when an item asked for it, and the user-level MDM flag cleared.
//
// Threads: addProcess, count, killAllProcesses and retryTasksPendingVpp on the main thread;
// startNextProcess and removeMe on any thread (the main thread, an item's response worker,
// a progress model's tick thread). One runner lock around addProcess, startNextProcess and
// removeMe keeps the waiting list and the current row whole; it is never held while waiting
// for another thread, nor while posting a notification or calling the daemon link or a status
// item: what a start or a close decides under it is carried out after it, and the rows it read
// are let go after it. One exception, on purpose: a row's start posts its item's run to the main
// thread under it, so that the runs reach the main thread in the order their rows were taken.
// Lock order for the whole queue: runner, pane, row (InstallerQueueRowHost.h).
//
// Made once per process with create() on the main thread; rows refer to it weakly.

#include "catalog/engine/InstallerQueueRowRunner.h"
#include "catalog/engine/OVInstallerQueueInterface.h"

#include <QString>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>

namespace zuno::platform {
class OperationQueue;
}

namespace ovane {

class InstallerQueue;
class InstallerQueueProcessBinder;
class InstallerQueueRowHost;

class InstallerQueueDelegate : public OVInstallerQueueInterface,
                               public InstallerQueueRowRunner,
                               public std::enable_shared_from_this<InstallerQueueDelegate> {
    struct Token {};

public:
    using Row = std::shared_ptr<InstallerQueueProcessBinder>;

    // The runner with its pane (interface loaded) and operation queue.
    static std::shared_ptr<InstallerQueueDelegate> create();
    explicit InstallerQueueDelegate(Token);
    ~InstallerQueueDelegate() override;
    InstallerQueueDelegate(const InstallerQueueDelegate &) = delete;
    InstallerQueueDelegate &operator=(const InstallerQueueDelegate &) = delete;

    std::shared_ptr<InstallerQueue> plugin() const { return m_plugin; }
    // The pane as its rows see it.
    std::shared_ptr<InstallerQueueRowHost> rowHost() const override;
    zuno::platform::OperationQueue &operationQueue() const { return *m_operationQueue; }
    bool kesmarRequired() const { return m_kesmarRequired; }
    bool userLevelMdmEnabled() const { return m_userLevelMdmEnabled; }

    // Wraps item in a new row, lists it and queues it; starts it unless a row runs.
    void addProcess(std::shared_ptr<OVDeployableObject> item) override;
    // Whether an unfinished listed row has this id and display type.
    bool containsActiveID(qint64 id, const QString &type) override;
    // Starts the next waiting row or, with none waiting, closes the run.
    void startNextProcess() override;
    // The current row, or null.
    Row runningProcess() const;
    bool isRunningProcess(const InstallerQueueProcessBinder &row) const override;
    // Takes the row out of the waiting list and, unless it was pending, off the pane.
    void removeMe(const Row &row) override;
    void killMe(const Row &row);
    // The unfinished rows.
    int count() const;
    void killAllProcesses();
    void retryTasksPendingVpp();
    // The inventory request through the daemon link.
    void runZUNOKesmar();

private:
    // What a start or a close of the run leaves to do once the runner's lock is let go.
    // The rows it names are let go when it is, after the lock: a row the pane no longer lists
    // may have its last handle here.
    struct Step {
        Row started = nullptr; // the row that started: the pane's table is refreshed
        bool clearStatus = false;
        Row resumed = nullptr; // the pending row that is current again: its status text is restored
        bool inventory = false;
        Row previous = nullptr; // the row that was current
    };
    Step startNextLocked();
    Step startFirstWaiting(Row current);
    Step closeRun(Row current);
    void carryOut(const Step &step);

    std::shared_ptr<InstallerQueue> m_plugin;
    std::shared_ptr<zuno::platform::OperationQueue> m_operationQueue;
    std::atomic<bool> m_kesmarRequired{false};
    std::atomic<bool> m_userLevelMdmEnabled{false};

    mutable std::mutex m_mutex; // the waiting list and the current row
    std::list<Row> m_pluginQueue;
    std::weak_ptr<InstallerQueueProcessBinder> m_runningProcess;
};

} // namespace ovane
