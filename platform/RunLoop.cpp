#include "platform/RunLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace zuno::platform {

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
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

void RunLoop::runOnMainThreadAndWait(std::function<void()> fn)
{
    if (isMainThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::BlockingQueuedConnection);
}

} // namespace zuno::platform
