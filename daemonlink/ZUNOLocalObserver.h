#pragma once
// An observer inside the daemon's own process (the daemon's brain): it sits in the same lists
// as the clients' observers and is called in turn with them.

#include "daemonlink/ZUNOPost.h"

#include <functional>

namespace zuno::daemonlink {

class ZUNOLocalObserver {
public:
    // Ends the call, once: with an empty text when the observer has done its work, or with the
    // reason it failed (the centre then drops its record).
    using Done = std::function<void(const QString &failure)>;

    virtual ~ZUNOLocalObserver() = default;

    // An observer that does not answer selector is skipped, and stays registered.
    virtual bool respondsToSelector(const QString &selector) const = 0;
    // Handles post; calls done on the centre's thread, at once or later. The centre's walk over
    // the observers of this post waits until then.
    virtual void receive(const QString &selector, const ZUNOPost &post, Done done) = 0;
};

} // namespace zuno::daemonlink
