#include "platform/ShellPattern.h"
#include "platform/Utf8Locale.h"

#include <fnmatch.h>

namespace zuno::platform {

bool shellPatternMatches(const QByteArray &pattern, const QByteArray &text)
{
    // fnmatch reads characters through the thread's locale; a UTF-8 one makes a bracket
    // expression take a whole character whatever locale the process runs under.
    const ScopedUtf8Locale utf8;
    return fnmatch(pattern.constData(), text.constData(), 0) == 0;
}

} // namespace zuno::platform
