#pragma once
// The process-wide switch that makes our HTTP code accept any server certificate. Off at
// start; the HTTP layer asks allowsAnyHTTPSCertificateForHost before it rejects an
// untrusted certificate.

#include <QString>

namespace zuno::core::NSURLRequestWithIgnoreSSL {

bool allowInvalidCert();
void setAllowInvalidCert(bool allow);
// The switch, whatever the host.
bool allowsAnyHTTPSCertificateForHost(const QString &host);

} // namespace zuno::core::NSURLRequestWithIgnoreSSL
