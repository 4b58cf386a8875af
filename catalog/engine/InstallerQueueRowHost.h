#pragma once
// What a row of the installer queue needs of the pane that lists it; the pane implements it,
// and a row reaches it through its runner (InstallerQueueDelegate::rowHost()).
//
// Lock order for the whole queue: progress model, runner, pane, row. A row takes its host's
// lock before its own and never while it waits for a progress model's lock: it reads its
// item's percentage (which takes the model's lock) before it takes the host's, since the
// model's tick thread holds the model's lock while it ends a row and reaches for the runner's
// and the pane's locks.

#include <mutex>

namespace ovane {

class InstallerQueueRowHost {
public:
    virtual ~InstallerQueueRowHost() = default;

    // The pane's lock (recursive), around a row's changes to what the pane's display step
    // reads of it.
    virtual std::recursive_mutex &monitor() const = 0;
    // The pane's update or clear notification, posted on the main thread without waiting.
    virtual void notificationHelper() = 0;
};

} // namespace ovane
