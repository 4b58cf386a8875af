#pragma once
// Queues a call to the thread of a receiving object. Qt's event queue is not instrumented, so
// under ThreadSanitizer a plain queued call would hide that what the sending thread did
// before the hand-off happens before the call runs. There the call is made whole into an
// event of ours, announced (__tsan_release) and only then posted, and the receiver accepts it
// (__tsan_acquire) before it reads anything of it. Other builds queue the call through Qt.

#include <QObject>
#include <QThread>
#include <functional>

namespace zuno::platform {

// Receives queued calls; any object may stand in, but only this one accepts announced ones.
class QueuedCallReceiver : public QObject {
public:
    bool event(QEvent *event) override;
};

void queueCall(QueuedCallReceiver *receiver, std::function<void()> fn);

// The end of a thread as ThreadSanitizer can see it, which does not see Qt's own wait: call
// followThreadEnd once before thread starts and wait with waitForThreadEnd; what the thread did
// then happens before what follows the wait. Other builds just wait.
void followThreadEnd(QThread &thread);
void waitForThreadEnd(QThread &thread);

} // namespace zuno::platform
