#pragma once
// One owner's registration for the daemon's responses (DaemonMessageNotification): each
// response is handed at once to the owner's own serial worker, so that the daemon link's
// worker never waits for the owner's handlers, and is handled there one at a time in the
// order of arrival. The catalog items and the user-level MDM enabler each have one.
//
// Threads: listen, stop and isListening from any thread. The handler runs on the worker.
// listen adds its observer under the listener's lock, so that two calls add one: the
// notification centre's lock nests in it, and the centre calls nothing under its own.
// The owner keeps the listener as a member and hands it a handler that holds the owner
// weakly: it returns the owner's handle (or null when the owner has gone), which the
// listener drops on the main thread, because the owner's end joins this worker. The
// destructor stops listening and waits for the responses already handed to the worker.

#include "platform/NotificationCenter.h"

#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace zuno::platform {
class SerialExecutor;
}

namespace ovane {

class OVResponseListener {
public:
    // Handles one response on the worker; answers the owner's handle it used (null: none).
    using Handler = std::function<std::shared_ptr<void>(const QVariantMap &response)>;

    OVResponseListener();
    ~OVResponseListener();
    OVResponseListener(const OVResponseListener &) = delete;
    OVResponseListener &operator=(const OVResponseListener &) = delete;

    // Registers with handler; a second call while registered does nothing.
    void listen(Handler handler);
    // Ends the registration: no response is handed on after it returns.
    void stop();
    bool isListening() const;

private:
    mutable std::mutex m_mutex;
    std::optional<zuno::platform::NotificationCenter::Token> m_observer;
    std::unique_ptr<zuno::platform::SerialExecutor> m_worker;
};

} // namespace ovane
