#include "server/ZUNORequestInfo.h"

namespace zuno::server {

ZUNORequestInfo ZUNORequestInfo::initWithHost(const QString &host, qint32 port)
{
    ZUNORequestInfo info;
    info.secure = true;
    info.host = host;
    info.port = port;
    return info;
}

ZUNORequestInfo ZUNORequestInfo::initWithUrl(const QUrl &url)
{
    ZUNORequestInfo info;
    info.hostUrl = url;
    info.secure = url.scheme() == QLatin1String("https");
    info.host = url.host();
    info.port = url.port() < 0 ? 0 : url.port();
    return info;
}

} // namespace zuno::server
