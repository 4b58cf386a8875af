#pragma once
// The client log's level: the client preference global_log_level, "debug" (any case,
// blanks and newlines around it allowed) turning the client log's debug lines on.

#include "agent/ZBDefaultsWrapper.h"
#include "agent/ZBLogging.h"

#include <QString>

namespace zuno::agent {

class ZBLogLevelSettings {
public:
    // The log's own levels, under the names the settings have always given them.
    using ZBLogLevel = ZBLogging::ZBLogLevel;
    using enum ZBLogging::ZBLogLevel;

    // The level the client preference file sets now; a missing file or key is normal.
    int readGlobalLogLevel();
    static int logLevelTypeFromString(const QString &text);

private:
    ZBDefaultsWrapper m_defaultsWrapper;
};

} // namespace zuno::agent
