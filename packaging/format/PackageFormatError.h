#pragma once
// The errors of the package format library: one domain, a code per kind of failure, and a
// message that names the file or entry and the reason.

#include "platform/ZUNOError.h"

#include <QString>

namespace zuno::packaging {

inline const QString PackageFormatErrorDomain = QStringLiteral("com.zunosoftware.packaging.format");

enum PackageFormatErrorCode {
    PackageFormatFileError = 1,     // a file could not be read, written or made
    PackageFormatMalformed = 2,     // an archive or bill of materials is damaged or not one
    PackageFormatUnsupported = 3,   // a valid item of a kind the library does not handle
    PackageFormatChecksumError = 4, // stored and computed checksums differ
    PackageFormatRefusedEntry = 5,  // extraction refused an entry (outside the destination)
    PackageFormatUsageError = 6,    // the caller asked for something the object cannot do
};

// Stores the error in *error when the caller asked for one; answers false, so that a
// failing operation can end with `return formatError(...)`.
bool formatError(ZUNOError *error, PackageFormatErrorCode code, const QString &message);

// "<path>: <the C library's text for errno>".
QString systemErrorText(const QString &path);

// A failure of a file written whole (platform/OutputFile.h: a POSIX error whose message names
// the file and the reason) as a file error with that message; false.
bool outputFileError(ZUNOError *error, const ZUNOError &failure);

} // namespace zuno::packaging
