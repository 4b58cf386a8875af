#pragma once
// A receiver of queued calls (QueuedCall.h) for a worker that lives only for a while (a run on
// a pool thread, say), which other threads reach through its address: a call queued after the
// worker let the inbox go is dropped, and so is one it had not run by then. The address holds
// no lock while it queues, so that nothing is posted under a lock; the inbox's end instead
// waits for a queueing under way on another thread, which takes no longer than the post
// itself.
//
// Threads: the inbox is made, used and destroyed on the worker's thread, which runs the calls
// from its event loop; its address may be copied to and used from any thread.

#include "platform/QueuedCall.h"

#include <functional>
#include <memory>

namespace zuno::platform {

class QueuedCallInbox {
    struct State;

public:
    class Address {
    public:
        // Queues fn to the inbox's thread; false (and fn dropped) once the inbox has gone.
        bool queueCall(std::function<void()> fn) const;

    private:
        friend class QueuedCallInbox;
        explicit Address(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };

    QueuedCallInbox();
    ~QueuedCallInbox();
    QueuedCallInbox(const QueuedCallInbox &) = delete;
    QueuedCallInbox &operator=(const QueuedCallInbox &) = delete;

    Address address() const { return Address(m_state); }
    // The receiver itself, for the worker's own use (a timer's context).
    QueuedCallReceiver &receiver() { return m_receiver; }

private:
    QueuedCallReceiver m_receiver;
    std::shared_ptr<State> m_state;
};

} // namespace zuno::platform
