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

namespace {

// Qt's event queue is not instrumented, so ThreadSanitizer would not see that what a thread
// did before a hand-off happens before the call runs on the main thread; each hand-off says
// so itself. (Under other builds these do nothing.)
void announceHandOff([[maybe_unused]] void *handOff)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(handOff);
#endif
}

void acceptHandOff([[maybe_unused]] void *handOff)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(handOff);
#endif
}

// A call for the main thread, made whole before it is posted.
class CallEvent : public QEvent {
public:
    static QEvent::Type type()
    {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
    explicit CallEvent(std::function<void()> fn) : QEvent(type()), m_fn(std::move(fn)) {}
    void run()
    {
        acceptHandOff(this);
        m_fn();
    }

private:
    std::function<void()> m_fn;
};

// Runs the calls posted to it; lives on the main thread.
class MainThreadReceiver : public QObject {
public:
    bool event(QEvent *event) override
    {
        if (event->type() != CallEvent::type())
            return QObject::event(event);
        static_cast<CallEvent *>(event)->run();
        return true;
    }
};

QObject *mainThreadReceiver()
{
    // Made once and kept for the life of the process, on the application's thread.
    static QObject *receiver = [] {
        auto *made = new MainThreadReceiver;
        made->moveToThread(QCoreApplication::instance()->thread());
        return made;
    }();
    return receiver;
}

} // namespace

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
    if (!QCoreApplication::instance())
        return;
    auto *event = new CallEvent(std::move(fn));
    announceHandOff(event);
    QCoreApplication::postEvent(mainThreadReceiver(), event);
}

void RunLoop::runOnMainThreadAndWait(std::function<void()> fn)
{
    if (isMainThread()) {
        fn();
        return;
    }
    std::promise<void> done;
    runOnMainThread([&] {
        fn();
        done.set_value();
    });
    done.get_future().wait();
}

} // namespace zuno::platform
