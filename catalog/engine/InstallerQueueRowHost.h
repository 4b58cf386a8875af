#pragma once
// What a row of the installer queue needs of the pane that lists it; the pane implements it,
// and a row reaches it through its runner (InstallerQueueDelegate::rowHost()).
//
// Lock order for the whole queue: runner, pane, row, and last an item's own lock or its
// progress model's, under which nothing else is taken. No notification is posted and no
// observer, delegate or callback is called while any of them is held: what is decided under a
// lock is carried out after it. So a row reads its item's percentage and reports it with no
// lock held, and a progress model's tick lets go of the model's lock before it ends a row,
// which moves the runner on.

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
