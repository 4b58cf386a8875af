#include "agent/ZUNOSecurity/ZUNOSecurityError.h"

#include "platform/KeychainBackend.h"

namespace zuno::agent {

bool ZUNOSecurityError::assignErrorFromStatus(qint32 status, ZUNOError *error)
{
    if (status == platform::errSecSuccess)
        return true;
    setError(error, ZUNOError::withMessage(ZUNOSecurityErrorDomain, status,
                                           platform::keychainStatusMessage(status)));
    return false;
}

ZUNOError ZUNOSecurityError::errorWithCode(ZUNOSecurityErrorCode code)
{
    if (code == ZUNOSecurityErrorSubjectUnreadable)
        return ZUNOError::withMessage(ZUNOSecurityErrorDomain, code,
                                      QStringLiteral("Unable to get common name from subject name"));
    return ZUNOError(ZUNOSecurityErrorDomain, code);
}

} // namespace zuno::agent
