#include "platform/QueuedCallInbox.h"

#include <condition_variable>
#include <mutex>

namespace zuno::platform {

struct QueuedCallInbox::State {
    std::mutex mutex;
    std::condition_variable idle;
    QueuedCallReceiver *receiver = nullptr;
    int queueing = 0;
};

QueuedCallInbox::QueuedCallInbox() : m_state(std::make_shared<State>())
{
    m_state->receiver = &m_receiver;
}

QueuedCallInbox::~QueuedCallInbox()
{
    std::unique_lock lock(m_state->mutex);
    m_state->receiver = nullptr;
    // The receiver goes with this object: a post to it must have been made by then. Calls
    // queued and not yet run are dropped with it.
    m_state->idle.wait(lock, [this] { return m_state->queueing == 0; });
}

bool QueuedCallInbox::Address::queueCall(std::function<void()> fn) const
{
    QueuedCallReceiver *receiver = nullptr;
    {
        std::lock_guard lock(m_state->mutex);
        receiver = m_state->receiver;
        if (!receiver)
            return false;
        ++m_state->queueing;
    }
    platform::queueCall(receiver, std::move(fn));
    {
        std::lock_guard lock(m_state->mutex);
        --m_state->queueing;
    }
    m_state->idle.notify_all();
    return true;
}

} // namespace zuno::platform
