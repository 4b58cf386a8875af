#include "support/auth/ZUNOAuthorizationErrors.h"

namespace zuno::support {

ZUNOError noReferenceError()
{
    return ZUNOError(ZUNOAuthorizationErrorDomain, 0);
}

ZUNOError osStatusError(int status, const QString &description)
{
    return ZUNOError::withMessage(
        NSOSStatusErrorDomain, status,
        description.isNull()
            ? QStringLiteral("The operation couldn\u2019t be completed. (OSStatus error %1.)").arg(status)
            : description);
}

ZUNOError launchdError(int code, const QString &description)
{
    return description.isEmpty() ? ZUNOError(CFErrorDomainLaunchd, code)
                                 : ZUNOError::withMessage(CFErrorDomainLaunchd, code, description);
}

} // namespace zuno::support
