#pragma once
// The running system's version as its own tool reports it: "/usr/bin/sw_vers" through the
// tool map (on Linux our stand-in; tests put a fake there). The one run of that tool for
// every layer; each caller reads the fields it needs from the text.

#include <QString>
#include <QStringList>

namespace zuno::platform {

// What the tool prints on its standard output, whole and decoded as UTF-8: without arguments
// the "ProductName:", "ProductVersion:" and "BuildVersion:" lines, with "-productVersion" (or
// another field's option) that value alone. "" when it printed nothing; null when it could not
// be started. Its standard input is closed at once; its standard error and exit status play
// no part. The calling thread waits without serving its events.
QString swVersOutput(const QStringList &arguments = {});

} // namespace zuno::platform
