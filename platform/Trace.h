#pragma once
// The console error trace: "[ERROR] function (line:N)\n --> message", written to standard
// error and the system log. A process can silence it (the catalog application does).

#include <QString>

namespace zuno::platform {

// Formats one trace exactly as it is written.
QString formatTrace(const QString &level, const char *function, int line, const QString &message);
void writeTrace(const QString &level, const char *function, int line, const QString &message);

void setTraceEnabled(bool enabled);
bool traceEnabled();

} // namespace zuno::platform

#define ZUNO_TRACE_ERROR(message)                                                                            \
    ::zuno::platform::writeTrace(QStringLiteral("ERROR"), __func__, __LINE__, (message))
