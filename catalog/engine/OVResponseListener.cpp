#include "catalog/engine/OVResponseListener.h"

#include "catalog/sdk/OvaneNotifications.h"
#include "platform/RunLoop.h"
#include "platform/SerialExecutor.h"

namespace ovane {

using zuno::platform::NotificationCenter;

OVResponseListener::OVResponseListener() : m_worker(std::make_unique<zuno::platform::SerialExecutor>()) {}

OVResponseListener::~OVResponseListener()
{
    stop();
}

void OVResponseListener::listen(Handler handler)
{
    std::lock_guard lock(m_mutex);
    if (m_observer)
        return;
    m_observer = NotificationCenter::defaultCenter().addObserver(
        DaemonMessageNotification, nullptr,
        [worker = m_worker.get(),
         handler = std::move(handler)](const zuno::platform::Notification &notification) {
            // Handed on at once: the link's worker must not wait for the owner's handlers.
            worker->async([handler, response = notification.userInfo] {
                if (auto owner = handler(response))
                    zuno::platform::RunLoop::runOnMainThread([owner = std::move(owner)] {});
            });
        });
}

void OVResponseListener::stop()
{
    std::optional<NotificationCenter::Token> token;
    {
        std::lock_guard lock(m_mutex);
        token.swap(m_observer);
    }
    if (token)
        NotificationCenter::defaultCenter().removeObserver(*token);
}

bool OVResponseListener::isListening() const
{
    std::lock_guard lock(m_mutex);
    return m_observer.has_value();
}

} // namespace ovane
