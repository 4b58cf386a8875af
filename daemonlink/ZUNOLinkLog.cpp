/*
 * Reaches the process's log through platform::Injectable; the base class is also the default, so
 * its methods have bodies: debug() discards, error() writes a trace.
 */
#include "daemonlink/ZUNOLinkLog.h"

#include "platform/Injectable.h"
#include "platform/Trace.h"

namespace zuno::daemonlink {

void ZUNOLinkLog::debug(const QString &) {}

void ZUNOLinkLog::error(const char *function, int line, const QString &message)
{
    platform::writeTrace(QStringLiteral("ERROR"), function, line, message);
}

ZUNOLinkLog &ZUNOLinkLog::instance()
{
    return platform::Injectable<ZUNOLinkLog, ZUNOLinkLog>::instance();
}

void ZUNOLinkLog::install(ZUNOLinkLog *log)
{
    platform::Injectable<ZUNOLinkLog, ZUNOLinkLog>::install(log);
}

} // namespace zuno::daemonlink
