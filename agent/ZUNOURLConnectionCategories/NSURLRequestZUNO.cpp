#include "agent/ZUNOURLConnectionCategories/NSURLRequestZUNO.h"

#include <atomic>

namespace zuno::agent::NSURLRequestZUNO {
namespace {

std::atomic<bool> s_allowInvalidCert{false};

} // namespace

bool allowInvalidCert()
{
    return s_allowInvalidCert.load();
}

void setAllowInvalidCert(bool allow)
{
    s_allowInvalidCert.store(allow);
}

bool allowsAnyHTTPSCertificateForHost(const QString &)
{
    return allowInvalidCert();
}

} // namespace zuno::agent::NSURLRequestZUNO

std::optional<zuno::platform::KeychainAccess> zunoRef(const char *path)
{
    if (!path)
        return std::nullopt;
    zuno::platform::KeychainAccess access;
    if (!zuno::platform::KeychainAccess::forApplications({QString::fromUtf8(path)}, QStringLiteral("zuno"),
                                                         &access)
             .ok())
        return std::nullopt;
    return access;
}
