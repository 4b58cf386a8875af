#pragma once
// The desktop's accessibility bus faked on a (private) bus: the service "org.a11y.Bus" with
// the interface "org.a11y.Status" at "/org/a11y/bus", whose boolean property
// ScreenReaderEnabled says whether a screen reader runs. It answers from a thread of its
// own, so that a caller that blocks the main thread on the question gets its answer.

#include <QSemaphore>
#include <QString>
#include <QThread>
#include <atomic>
#include <memory>

namespace zuno::testing {

class FakeA11yBus {
public:
    // Registers the service on the bus at busAddress (PrivateBus::address()).
    explicit FakeA11yBus(const QString &busAddress);
    ~FakeA11yBus();
    FakeA11yBus(const FakeA11yBus &) = delete;
    FakeA11yBus &operator=(const FakeA11yBus &) = delete;

    bool isRegistered() const { return m_registered; }
    void setScreenReaderEnabled(bool enabled) { m_screenReaderEnabled = enabled; }

    // Keeps the service from answering anything until resume() or the end of the fake.
    void stall();
    void resume();

private:
    QThread m_thread;
    std::unique_ptr<QObject> m_service; // lives on m_thread and goes there
    QString m_connectionName;
    QSemaphore m_stalled;
    bool m_stalling = false;
    bool m_registered = false;
    std::atomic<bool> m_screenReaderEnabled{false};
};

} // namespace zuno::testing
