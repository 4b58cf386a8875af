#include "platform/UrlOpener.h"

#include "platform/Injectable.h"
#include "platform/ToolMap.h"

#include <QProcess>

namespace zuno::platform {

using OpenerInstance = Injectable<UrlOpener, SystemUrlOpener>;

UrlOpener &UrlOpener::instance()
{
    return OpenerInstance::instance();
}

void UrlOpener::install(UrlOpener *opener)
{
    OpenerInstance::install(opener);
}

bool SystemUrlOpener::openUrl(const QUrl &url)
{
    // Detached: the opener may stay until the application it started ends, and nothing here
    // waits for a browser. The address is one argument, never read by a shell.
    return QProcess::startDetached(toolPath(QStringLiteral("/usr/bin/open")),
                                   {url.toString(QUrl::FullyEncoded)});
}

} // namespace zuno::platform
