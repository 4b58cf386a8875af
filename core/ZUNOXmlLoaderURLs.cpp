// The loader's reading of URLs, which may fetch over HTTP: part of zuno_core_http, so that a
// process that reads documents only from memory maps no network library.
#include "core/ZUNOHttpGet.h"
#include "core/ZUNOXmlLoader.h"

#include <QFile>

namespace zuno::core {

namespace {

constexpr int kXmlFetchTimeoutMs = 60 * 1000;

} // namespace

std::shared_ptr<ZUNOXmlNode> ZUNOXmlLoader::loadXmlAtURL(const QUrl &url)
{
    const std::optional<QByteArray> data = readDataAtURL(url);
    return data ? loadXmlData(*data) : nullptr;
}

std::optional<QByteArray> ZUNOXmlLoader::readDataAtURL(const QUrl &url)
{
    QString message;
    QByteArray data;
    if (url.isLocalFile()) {
        QFile file(url.toLocalFile());
        if (file.open(QIODevice::ReadOnly))
            data = file.readAll();
        else
            message = file.errorString();
    } else if (url.scheme() == u"http" || url.scheme() == u"https") {
        // One deadline for the whole fetch, so that a server that sends a byte now and then
        // cannot hold the caller longer.
        ZUNOHttpGet::Options options;
        options.deadlineMs = kXmlFetchTimeoutMs;
        options.certificateSwitch = true;
        data = ZUNOHttpGet::get(url, options, &message);
    } else {
        message = QStringLiteral("Unsupported URL scheme");
    }
    if (!message.isNull()) {
        fail(ZUNOXmlResourceError, QStringLiteral("Unable to read '%1': %2").arg(url.toString(), message));
        return std::nullopt;
    }
    return data;
}

} // namespace zuno::core
