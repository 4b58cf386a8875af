#pragma once
// A repeating timer on the main thread whose period runs on the process clock
// (platform/Clock.h), so a test's manual clock drives it. Start and stop may be called from
// any thread; a start while it runs leaves the running period alone. An expiry that was
// already due when stop() ran is dropped.

#include <QtGlobal>

#include <functional>
#include <memory>

class QObject;

namespace ovane {

class OVResponseTimer {
public:
    explicit OVResponseTimer(std::function<void()> onExpiry);
    ~OVResponseTimer();
    OVResponseTimer(const OVResponseTimer &) = delete;
    OVResponseTimer &operator=(const OVResponseTimer &) = delete;

    void start(qint64 periodMs);
    void stop();
    bool isRunning() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
    QObject *m_context; // lives on the main thread; deleted there
};

} // namespace ovane
