#pragma once
// Builds the core framework's errors: domain "com.zunosoftware.core.errors", a code, the
// formatted message and a key naming the failing kind of object, marked as built here.

#include "platform/ZUNOError.h"

#include <QString>

namespace zuno::core {

inline const QString ZUNOCoreErrorDomain = QStringLiteral("com.zunosoftware.core.errors");
inline const QString ZUNOCoreTaskObjectKey = QStringLiteral("com.zunosoftware.core.errors.keys.task");
inline const QString ZUNOCoreSshObjectKey = QStringLiteral("com.zunosoftware.core.errors.keys.ssh");
inline const QString ZUNOCoreKeyChainObjectKey = QStringLiteral("com.zunosoftware.core.errors.keys.keychain");
inline const QString ZUNOCoreKeyNetworkConnection =
    QStringLiteral("com.zunosoftware.core.errors.networkconnection");
// The value stored under the object key: marks an error as one of the core framework.
inline const QString ZUNOErrorsMarker = QStringLiteral("ZUNOErrors");

class ZUNOErrors {
public:
    // Stores the error in *error when given and answers false; answers true when error is
    // nullptr (callers ignore the result). message is already formatted.
    static bool buildError(ZUNOError *error, qint64 code, const QString &key, const QString &message);
    // The same error, returned.
    static ZUNOError buildErrorWithErrCode(qint64 code, const QString &key, const QString &description);
};

} // namespace zuno::core
