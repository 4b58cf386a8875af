#pragma once
// The requests to end this program (the terminate and interrupt signals) as a call on the
// thread that made the watcher, from its event loop, so that a resident program can put
// things back and end by itself instead of being stopped wherever it stands.
//
// Make it first in main, before any other thread starts: from then on the requests are held
// back in every thread of the process (threads started later inherit that) and read by the
// watcher alone; when it goes, its own thread lets them through again. Programs that the
// process starts get them as usual. Made before the application object (whose platform
// connection may start threads of its own), it holds the requests back at once and reads them
// from startWatching() on, once the thread has its event loop's dispatcher.

#include <functional>
#include <memory>

class QSocketNotifier;

namespace zuno::platform {

class TerminationWatcher {
public:
    // The requests watched: the terminate and interrupt signals, or the terminate signal alone
    // (the interrupt signal then keeps its usual action).
    enum class Requests { TerminateAndInterrupt, TerminateOnly };

    // terminationRequested is called once for every request that arrives.
    explicit TerminationWatcher(std::function<void()> terminationRequested,
                                Requests requests = Requests::TerminateAndInterrupt);
    ~TerminationWatcher();
    TerminationWatcher(const TerminationWatcher &) = delete;
    TerminationWatcher &operator=(const TerminationWatcher &) = delete;

    // false when the requests cannot be watched; they then end the program as before.
    bool isWatching() const { return m_descriptor >= 0; }
    // Starts reading the requests held back so far and every later one. The constructor does it
    // when the thread already has an event dispatcher; call it once the application object
    // exists otherwise. Idempotent.
    void startWatching();

private:
    void readRequests();

    std::function<void()> m_terminationRequested;
    Requests m_requests;
    int m_descriptor = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace zuno::platform
