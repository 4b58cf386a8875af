#include "platform/UrlOpener.h"

#include "platform/Injectable.h"
#include "platform/ToolMap.h"

#include <QHash>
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

QString bundleIdentifierContentType(const QString &identifier)
{
    static const QHash<QString, QString> types = {
        {QStringLiteral("com.apple.iBooksX"), QStringLiteral("application/epub+zip")},
        {QStringLiteral("com.apple.appstore"), QStringLiteral("x-scheme-handler/macappstores")},
        {QStringLiteral("com.apple.TextEdit"), QStringLiteral("text/plain")},
    };
    return types.value(identifier);
}

bool SystemUrlOpener::openUrl(const QUrl &url)
{
    // Detached: the opener may stay until the application it started ends, and nothing here
    // waits for a browser. The address is one argument, never read by a shell.
    return QProcess::startDetached(toolPath(QStringLiteral("/usr/bin/open")),
                                   {url.toString(QUrl::FullyEncoded)});
}

} // namespace zuno::platform
