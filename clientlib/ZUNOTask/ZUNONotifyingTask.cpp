#include "clientlib/ZUNOTask/ZUNONotifyingTask.h"

namespace zuno::agent {

ZUNONotifyingTask::ZUNONotifyingTask()
{
    setDelegate(this);
}

void ZUNONotifyingTask::taskStartedProcess(ZUNOTask &)
{
    if (m_notifyProcessStarted)
        m_notifyProcessStarted(*this);
}

bool ZUNONotifyingTask::respondsToTaskReadString() const
{
    return bool(m_notifyDataRead);
}

void ZUNONotifyingTask::taskReadString(ZUNOTask &, const QString &chunk)
{
    m_notifyDataRead(chunk, *this);
}

} // namespace zuno::agent
