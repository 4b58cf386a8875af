#pragma once
// The one exchange the agent makes, the body of a GET through ZUNOHTTPRequest, for a program
// that does not link this library: it looks the function up by name when it first fetches
// (platform/LoadableLibrary.h), so that this library and Qt Network, with what they load,
// are mapped only from then on.

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace zuno::agent {

// The library and the name of the function (C linkage) in it.
inline const QString ZUNOHTTPLibrary = QStringLiteral("zuno_networking");
inline constexpr char ZUNOHTTPGetResponseDataSymbol[] = "zunoHTTPGetResponseData";
// The response data of a synchronous GET of url with allowInvalidCert as given; raises what
// ZUNOHTTPRequest::submitRequest raises.
using ZUNOHTTPGetResponseData = QByteArray (*)(const QUrl &url, bool allowInvalidCert);

} // namespace zuno::agent

extern "C" QByteArray zunoHTTPGetResponseData(const QUrl &url, bool allowInvalidCert);
