#include "platform/SerialExecutor.h"

namespace zuno::platform {

SerialExecutor::SerialExecutor() : m_context(new QueuedCallReceiver)
{
    m_context->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
}

SerialExecutor::~SerialExecutor()
{
    // The stop goes through the same queue, so everything handed in before it still runs.
    QThread *thread = &m_thread;
    async([thread] { thread->quit(); });
    m_thread.wait();
}

void SerialExecutor::async(std::function<void()> fn)
{
    queueCall(m_context, std::move(fn));
}

bool SerialExecutor::isWorkerThread() const
{
    return QThread::currentThread() == &m_thread;
}

} // namespace zuno::platform
