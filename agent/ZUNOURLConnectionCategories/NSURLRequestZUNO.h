#pragma once
// The agent's process-wide "accept any server certificate" setting. Every HTTP request sets
// it from its own allowInvalidCert when it starts, and it keeps that value afterwards. It
// is a record of the last request's choice: no connection trusts a certificate because of
// it, each request decides for its own connections.

#include <QString>

namespace zuno::agent::NSURLRequestZUNO {

bool allowInvalidCert();
void setAllowInvalidCert(bool allow);
// The setting, whatever the host.
bool allowsAnyHTTPSCertificateForHost(const QString &host);

} // namespace zuno::agent::NSURLRequestZUNO
