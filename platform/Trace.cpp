/*
 * Formats a trace and, unless the process-wide switch is off, writes it to standard error and
 * syslog.
 */
#include "platform/Trace.h"

#include <atomic>
#include <cstdio>
#include <syslog.h>

namespace zuno::platform {

namespace {
std::atomic<bool> g_enabled{true};
}

QString formatTrace(const QString &level, const char *function, int line, const QString &message)
{
    // One arg() call fills all four places in a single pass, so a "%1" inside the message stays as
    // it is.
    return QStringLiteral("[%1] %2 (line:%3)\n --> %4")
        .arg(level, QString::fromUtf8(function), QString::number(line), message);
}

void writeTrace(const QString &level, const char *function, int line, const QString &message)
{
    if (!g_enabled.load())
        return;
    const QByteArray text = formatTrace(level, function, line, message).toUtf8();
    // Passed as an argument, the text keeps its percent signs.
    std::fprintf(stderr, "%s\n", text.constData());
    std::fflush(stderr);
    syslog(LOG_ERR, "%s", text.constData());
}

void setTraceEnabled(bool enabled)
{
    g_enabled.store(enabled);
}

bool traceEnabled()
{
    return g_enabled.load();
}

} // namespace zuno::platform
