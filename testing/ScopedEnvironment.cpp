/*
 * Saves a variable's value before each change and writes the saved values back on destruction.
 */
#include "testing/ScopedEnvironment.h"

#include <QtGlobal>

namespace zuno::testing {

ScopedEnvironment::~ScopedEnvironment()
{
    // Backwards, because a variable changed twice has two entries: the older, from before the
    // first change, must be written last.
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        if (it->second)
            qputenv(it->first.c_str(), *it->second);
        else
            qunsetenv(it->first.c_str());
    }
}

void ScopedEnvironment::remember(const char *name)
{
    // Left empty for an unset variable, which is not the same as one set to an empty value.
    std::optional<QByteArray> previous;
    if (qEnvironmentVariableIsSet(name))
        previous = qgetenv(name);
    m_saved.emplace_back(name, previous);
}

void ScopedEnvironment::set(const char *name, const QByteArray &value)
{
    remember(name);
    qputenv(name, value);
}

void ScopedEnvironment::unset(const char *name)
{
    remember(name);
    qunsetenv(name);
}

} // namespace zuno::testing
