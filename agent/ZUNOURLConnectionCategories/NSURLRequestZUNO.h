#pragma once
// The agent's process-wide "accept any server certificate" setting. Every HTTP request sets
// it from its own allowInvalidCert when it starts, and it keeps that value afterwards. It
// is a record of the last request's choice: no connection trusts a certificate because of
// it, each request decides for its own connections.

#include "platform/KeychainStore.h"

#include <QString>
#include <optional>

namespace zuno::agent::NSURLRequestZUNO {

bool allowInvalidCert();
void setAllowInvalidCert(bool allow);
// The setting, whatever the host.
bool allowsAnyHTTPSCertificateForHost(const QString &host);

} // namespace zuno::agent::NSURLRequestZUNO

// A keychain access object that trusts the program at path (a C string, UTF-8) under the
// descriptor "zuno"; none on any failure, which is not reported (the keychain library's
// ZUNOSecurityAccess reports it).
extern "C" std::optional<zuno::platform::KeychainAccess> zunoRef(const char *path);
