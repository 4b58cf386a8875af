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
// The name stays unmangled, as hosts know it; its callers are C++ (clang warns of the C++ type).
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" std::optional<zuno::platform::KeychainAccess> zunoRef(const char *path);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
