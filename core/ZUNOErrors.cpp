#include "core/ZUNOErrors.h"

namespace zuno::core {

bool ZUNOErrors::buildError(ZUNOError *error, qint64 code, const QString &key, const QString &message)
{
    if (!error)
        return true;
    *error = buildErrorWithErrCode(code, key, message);
    return false;
}

ZUNOError ZUNOErrors::buildErrorWithErrCode(qint64 code, const QString &key, const QString &description)
{
    return ZUNOError(ZUNOCoreErrorDomain, code,
                     {{NSLocalizedDescriptionKey, description}, {key, ZUNOErrorsMarker}});
}

} // namespace zuno::core
