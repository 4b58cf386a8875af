#pragma once
// The errors of the authorization classes: their own domain for an object without an
// authorization reference, the status domain for a failed rights or tool request, and the
// helper-job domain for a failed helper installation.

#include "platform/ZUNOError.h"

#include <QString>

namespace zuno::support {

inline const QString ZUNOAuthorizationErrorDomain = QStringLiteral("com.zunosoftware.authorization.error");
inline const QString NSOSStatusErrorDomain = QStringLiteral("NSOSStatusErrorDomain");
inline const QString CFErrorDomainLaunchd = QStringLiteral("CFErrorDomainLaunchd");

// Codes of CFErrorDomainLaunchd.
constexpr int kSMErrorInternalFailure = 2;
constexpr int kSMErrorAuthorizationFailure = 4;
constexpr int kSMErrorToolNotValid = 5;

// Code 0 of our own domain: the object holds no authorization reference.
ZUNOError noReferenceError();

// A failed status: the status as the code, with description as the message, or "The
// operation couldn’t be completed. (OSStatus error <status>.)" when description is null.
ZUNOError osStatusError(int status, const QString &description = QString());

// A failed helper installation; description null for the domain's own text.
ZUNOError launchdError(int code, const QString &description = QString());

} // namespace zuno::support
