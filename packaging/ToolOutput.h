#pragma once
// How the packaging classes judge a tool's run. Many steps count as done when "the run gave
// output": our tasks answer a null text only when the tool could not be started, and a text
// (possibly empty) whenever it ran, while ditto, mkbom and xar print nothing on success. So
// a run gave output when it answered a non-null text.

#include <QString>

namespace zuno::packaging {

inline bool gaveOutput(const QString &output)
{
    return !output.isNull();
}

} // namespace zuno::packaging
