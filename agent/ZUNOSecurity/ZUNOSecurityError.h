#pragma once
// The keychain library's errors: its own codes 1 to 3, and keychain statuses turned into
// errors of its domain with the status's text.

#include "platform/ZUNOError.h"

#include <QString>

namespace zuno::agent {

inline const QString ZUNOSecurityErrorDomain = QStringLiteral("com.zuno.zunosecurity.error");

// The library's own codes, without a description except for the subject's; every other code
// of the domain is a keychain status (platform/KeychainBackend.h).
enum ZUNOSecurityErrorCode : int {
    ZUNOSecurityErrorCertificateUnreadable = 1,
    ZUNOSecurityErrorSubjectUnreadable = 2,
    ZUNOSecurityErrorKeychainFileMissing = 3,
};

class ZUNOSecurityError {
public:
    // true for status 0 (error untouched); else false and, when asked for, an error of the
    // domain whose code is the status and whose description is keychainStatusMessage(status).
    static bool assignErrorFromStatus(qint32 status, ZUNOError *error = nullptr);
    // An error of the library's own (code 1 and 3 have no description).
    static ZUNOError errorWithCode(ZUNOSecurityErrorCode code);
};

} // namespace zuno::agent
