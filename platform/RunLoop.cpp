/*
 * Runs one pass of the calling thread's events and carries functions to the main thread, which is
 * the thread the QCoreApplication object lives on. Both post() overloads wrap fn in a liveness
 * check and go through runOnMainThread(), unless NowOnMain finds the caller there already. Builds
 * under ThreadSanitizer hop with queueCall() and a promise in place of Qt's own invocations.
 */
#include "platform/RunLoop.h"
#include "platform/QueuedCall.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>

#if defined(__SANITIZE_THREAD__)
#include <future>
#endif

namespace zuno::platform {

#if defined(__SANITIZE_THREAD__)
namespace {

// Runs the calls queued to the main thread; lives there for the life of the process.
QueuedCallReceiver *mainThreadReceiver()
{
    // Initialised once even when several threads arrive together; the thread that makes the object
    // also moves it, as Qt lets an object be pushed only from its current thread.
    static QueuedCallReceiver *receiver = [] {
        auto *made = new QueuedCallReceiver;
        made->moveToThread(QCoreApplication::instance()->thread());
        return made;
    }();
    return receiver;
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
    // False on every thread while there is no application object.
    return app && QThread::currentThread() == app->thread();
}

void RunLoop::runOnMainThread(std::function<void()> fn)
{
#if defined(__SANITIZE_THREAD__)
    if (QCoreApplication::instance())
        queueCall(mainThreadReceiver(), std::move(fn));
#else
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
#endif
}

void RunLoop::runOnMainThreadAndWait(std::function<void()> fn)
{
    // A blocking queued call to the calling thread itself would deadlock, so fn runs directly
    // here.
    if (isMainThread()) {
        fn();
        return;
    }
#if defined(__SANITIZE_THREAD__)
    // A promise, which ThreadSanitizer follows, in place of Qt's blocking queued call.
    std::promise<void> done;
    queueCall(mainThreadReceiver(), [&] {
        fn();
        done.set_value();
    });
    done.get_future().wait();
#else
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::BlockingQueuedConnection);
#endif
}

void RunLoop::post(const QObject *context, std::function<void()> fn, Hop hop)
{
    QPointer<const QObject> guard(context);
    if (hop == Hop::NowOnMain && isMainThread()) {
        if (guard)
            fn();
        return;
    }
    // The guard is tested at fn's turn, because context may be deleted while the call is queued.
    runOnMainThread([guard, fn = std::move(fn)] {
        if (guard)
            fn();
    });
}

void RunLoop::post(std::weak_ptr<const void> liveness, std::function<void()> fn, Hop hop)
{
    if (hop == Hop::NowOnMain && isMainThread()) {
        if (const auto held = liveness.lock())
            fn();
        return;
    }
    runOnMainThread([liveness = std::move(liveness), fn = std::move(fn)] {
        if (const auto held = liveness.lock())
            fn();
    });
}

} // namespace zuno::platform
