#include "platform/QueuedCall.h"

#include <QCoreApplication>
#include <QEvent>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

namespace zuno::platform {

namespace {

class CallEvent : public QEvent {
public:
    static QEvent::Type type()
    {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
    explicit CallEvent(std::function<void()> fn) : QEvent(type()), m_fn(std::move(fn)) {}
    void run() { m_fn(); }

private:
    std::function<void()> m_fn;
};

} // namespace

bool QueuedCallReceiver::event(QEvent *event)
{
#if defined(__SANITIZE_THREAD__)
    // Accepted before anything of the event is read; harmless for events of others.
    __tsan_acquire(event);
#endif
    if (event->type() != CallEvent::type())
        return QObject::event(event);
    static_cast<CallEvent *>(event)->run();
    return true;
}

void queueCall(QueuedCallReceiver *receiver, std::function<void()> fn)
{
#if defined(__SANITIZE_THREAD__)
    auto *event = new CallEvent(std::move(fn));
    __tsan_release(event);
    QCoreApplication::postEvent(receiver, event);
#else
    QMetaObject::invokeMethod(receiver, std::move(fn), Qt::QueuedConnection);
#endif
}

void followThreadEnd(QThread &thread)
{
#if defined(__SANITIZE_THREAD__)
    // Emitted on the thread itself as its last step that runs our code.
    QObject::connect(
        &thread, &QThread::finished, &thread, [end = &thread] { __tsan_release(end); }, Qt::DirectConnection);
#else
    Q_UNUSED(thread);
#endif
}

void waitForThreadEnd(QThread &thread)
{
    thread.wait();
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(&thread);
#endif
}

} // namespace zuno::platform
