/*
 * Answers one boolean D-Bus property from a thread of its own. The constructor moves the service
 * object to that thread and registers it there, waiting for the result; the setter then changes an
 * atomic that the adaptor reads by reference. stall() parks the thread on a semaphore until
 * resume() releases it.
 */
#include "testing/FakeA11yBus.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>

namespace zuno::testing {

namespace {

class A11yStatusAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Status")
    Q_PROPERTY(bool ScreenReaderEnabled READ screenReaderEnabled)

public:
    A11yStatusAdaptor(QObject *service, const std::atomic<bool> &enabled)
        : QDBusAbstractAdaptor(service), m_enabled(enabled)
    {
    }

    bool screenReaderEnabled() const { return m_enabled; }

private:
    // Refers to the fake's own member, which stays valid because the destructor ends the thread,
    // and with it the service, before the members go.
    const std::atomic<bool> &m_enabled;
};

} // namespace

FakeA11yBus::FakeA11yBus(const QString &busAddress)
    : m_connectionName(QStringLiteral("zuno-fake-a11y-%1").arg(quintptr(this)))
{
    m_thread.start();
    m_service = std::make_unique<QObject>();
    // Attached before the move: as a child of the service, the adaptor changes thread and is
    // deleted with it.
    new A11yStatusAdaptor(m_service.get(), m_screenReaderEnabled);
    m_service->moveToThread(&m_thread);
    // Registered from the service's thread, so that the calls are answered there.
    QMetaObject::invokeMethod(
        m_service.get(),
        [this, busAddress] {
            QDBusConnection bus = QDBusConnection::connectToBus(busAddress, m_connectionName);
            // The object is registered before the name, so a caller that sees the name finds the
            // object there.
            m_registered = bus.isConnected() &&
                           bus.registerObject(QStringLiteral("/org/a11y/bus"), m_service.get(),
                                              QDBusConnection::ExportAdaptors) &&
                           bus.registerService(QStringLiteral("org.a11y.Bus"));
        },
        Qt::BlockingQueuedConnection);
}

FakeA11yBus::~FakeA11yBus()
{
    // A stalled thread would never run the blocking call below, and the destructor would hang.
    resume();
    QMetaObject::invokeMethod(
        m_service.get(),
        [this] {
            QDBusConnection::disconnectFromBus(m_connectionName);
            // Deleted as the thread ends, not inside its own call.
            m_service.release()->deleteLater();
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    // The service is deleted as the thread finishes, and a QThread must not be destroyed while it
    // runs.
    m_thread.wait();
}

void FakeA11yBus::stall()
{
    // Repeated calls queue only one acquire, which the single release in resume() matches.
    if (m_stalling)
        return;
    m_stalling = true;
    // Queued, so stall() returns at once; what the thread had queued earlier is still handled
    // before it parks.
    QMetaObject::invokeMethod(
        m_service.get(), [this] { m_stalled.acquire(); }, Qt::QueuedConnection);
}

void FakeA11yBus::resume()
{
    if (!m_stalling)
        return;
    m_stalling = false;
    m_stalled.release();
}

} // namespace zuno::testing

#include "FakeA11yBus.moc"
