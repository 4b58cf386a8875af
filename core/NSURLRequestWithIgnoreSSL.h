#pragma once
// The process-wide switch that makes our HTTP code accept any server certificate. Off at
// start; the HTTP layer asks allowsAnyHTTPSCertificateForHost before it rejects an
// untrusted certificate. An application may install its own decision per host instead.

#include <QString>
#include <functional>

namespace zuno::core::NSURLRequestWithIgnoreSSL {

bool allowInvalidCert();
void setAllowInvalidCert(bool allow);
// The installed decision for the host; without one, the switch, whatever the host. Asked
// from any thread.
bool allowsAnyHTTPSCertificateForHost(const QString &host);
// Installs the decision (an empty function removes it). It is called from any thread and
// must only read.
void setHostDecision(std::function<bool(const QString &host)> decision);

} // namespace zuno::core::NSURLRequestWithIgnoreSSL
