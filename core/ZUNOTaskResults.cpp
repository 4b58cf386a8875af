#include "core/ZUNOTaskResults.h"

namespace zuno::core {

void ZUNOTaskResults::taskReceivedStdout(ZUNOBaseTask &, const QString &chunk)
{
    m_stdouts.append(chunk);
}

void ZUNOTaskResults::taskReceivedStderr(ZUNOBaseTask &, const QString &chunk)
{
    m_stderrs.append(chunk);
}

} // namespace zuno::core
