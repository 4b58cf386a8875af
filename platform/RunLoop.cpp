#include "platform/RunLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>

#include <future>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

namespace zuno::platform {

#if defined(__SANITIZE_THREAD__)
namespace {

// Qt's event queue is not instrumented, so ThreadSanitizer would not see that what a thread
// did before a hand-off happens before the call runs on the main thread. Under it, a call is
// made whole into an event of ours, announced (__tsan_release) and only then posted; the
// receiver accepts it (__tsan_acquire) before it runs it. Other builds queue a call on the
// application object.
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

// Runs the calls posted to it; lives on the main thread for the life of the process.
class MainThreadReceiver : public QObject {
public:
    bool event(QEvent *event) override
    {
        // Accepted before anything of the event is read; harmless for events of others.
        __tsan_acquire(event);
        if (event->type() != CallEvent::type())
            return QObject::event(event);
        static_cast<CallEvent *>(event)->run();
        return true;
    }
};

void postCall(std::function<void()> fn)
{
    static QObject *receiver = [] {
        auto *made = new MainThreadReceiver;
        made->moveToThread(QCoreApplication::instance()->thread());
        return made;
    }();
    auto *event = new CallEvent(std::move(fn));
    __tsan_release(event);
    QCoreApplication::postEvent(receiver, event);
}

} // namespace
#endif

void RunLoop::runOnce()
{
    if (auto *dispatcher = QThread::currentThread()->eventDispatcher()) {
        QCoreApplication::sendPostedEvents();
        dispatcher->processEvents(QEventLoop::AllEvents);
        return;
    }
    // A plain thread has no dispatcher yet; an event loop makes one for it.
    QEventLoop loop;
    loop.processEvents(QEventLoop::AllEvents);
}

bool RunLoop::isMainThread()
{
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void RunLoop::runOnMainThread(std::function<void()> fn)
{
#if defined(__SANITIZE_THREAD__)
    if (QCoreApplication::instance())
        postCall(std::move(fn));
#else
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
#endif
}

void RunLoop::runOnMainThreadAndWait(std::function<void()> fn)
{
    if (isMainThread()) {
        fn();
        return;
    }
#if defined(__SANITIZE_THREAD__)
    // A promise, which ThreadSanitizer follows, in place of Qt's blocking queued call.
    std::promise<void> done;
    postCall([&] {
        fn();
        done.set_value();
    });
    done.get_future().wait();
#else
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::BlockingQueuedConnection);
#endif
}

} // namespace zuno::platform
