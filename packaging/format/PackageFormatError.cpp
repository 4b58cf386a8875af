/*
 * Builds the library's errors; outputFileError() ends in formatError(), so both answer false and
 * can be returned directly.
 */
#include "packaging/format/PackageFormatError.h"

#include <cerrno>
#include <cstring>

namespace zuno::packaging {

bool formatError(ZUNOError *error, PackageFormatErrorCode code, const QString &message)
{
    setError(error, ZUNOError::withMessage(PackageFormatErrorDomain, code, message));
    return false;
}

QString systemErrorText(const QString &path)
{
    // Takes errno as it stands, so call this before anything else that may change it.
    return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

bool outputFileError(ZUNOError *error, const ZUNOError &failure)
{
    return formatError(error, PackageFormatFileError, failure.localizedDescription());
}

} // namespace zuno::packaging
