#include "agent/ZUNONetworking/ZUNOHTTPLoadedGet.h"

#include "agent/ZUNONetworking/ZUNOHTTPRequest.h"

extern "C" QByteArray zunoHTTPGetResponseData(const QUrl &url, bool allowInvalidCert)
{
    zuno::agent::ZUNOHTTPRequest request;
    request.setUrl(url);
    request.setAllowInvalidCert(allowInvalidCert);
    return request.submitRequest().responseData();
}
