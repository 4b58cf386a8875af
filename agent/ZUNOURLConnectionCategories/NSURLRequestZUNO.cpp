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
