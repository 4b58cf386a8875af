#pragma once
// Where the daemon link writes what went wrong. Each program installs its own: the catalog
// application writes the failed proxy fetch to its debug log and the rest as console error
// traces; the agent writes everything to the client log. The default writes the error traces
// and drops the debug lines.
//
// Threads: called from any thread (request threads, the daemon's thread); an installed log
// must be safe for that and must outlive its installation.

#include <QString>

namespace zuno::daemonlink {

class ZUNOLinkLog {
public:
    virtual ~ZUNOLinkLog() = default;

    // A line for the program's debug log.
    virtual void debug(const QString &message);
    // An error trace; function and line name the place that writes it.
    virtual void error(const char *function, int line, const QString &message);

    // The process's log (the default unless one was installed).
    static ZUNOLinkLog &instance();
    // Installs log for the process; nullptr restores the default. Not owned.
    static void install(ZUNOLinkLog *log);
};

} // namespace zuno::daemonlink

#define ZUNO_LINK_ERROR(message)                                                                             \
    ::zuno::daemonlink::ZUNOLinkLog::instance().error(__func__, __LINE__, (message))
