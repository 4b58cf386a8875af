#include "core/NSURLRequestWithIgnoreSSL.h"

#include <atomic>

namespace zuno::core::NSURLRequestWithIgnoreSSL {

namespace {
// Read by the HTTP layer on its own threads.
std::atomic<bool> g_allowInvalidCert{false};
} // namespace

bool allowInvalidCert()
{
    return g_allowInvalidCert.load();
}

void setAllowInvalidCert(bool allow)
{
    g_allowInvalidCert.store(allow);
}

bool allowsAnyHTTPSCertificateForHost(const QString &)
{
    return allowInvalidCert();
}

} // namespace zuno::core::NSURLRequestWithIgnoreSSL
