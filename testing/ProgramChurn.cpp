/*
 * Keeps one shell looping over /bin/true from construction until destruction, which kills it.
 */
#include "testing/ProgramChurn.h"

namespace zuno::testing {

ProgramChurn::ProgramChurn()
{
    platform::ChildProcess::Options quiet;
    quiet.stdio = platform::ChildProcess::Stdio::Null;
    m_started = m_churn.start(QStringLiteral("/bin/sh"),
                              {QStringLiteral("-c"), QStringLiteral("while :; do /bin/true; done")}, quiet);
}

ProgramChurn::~ProgramChurn()
{
    if (!m_started)
        return;
    // The loop has no end of its own, so waiting without the kill would hang.
    m_churn.kill();
    m_churn.waitForExit();
}

} // namespace zuno::testing
