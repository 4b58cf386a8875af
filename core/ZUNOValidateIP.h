#pragma once
// Dotted IPv4 addresses and address ranges: validity, inclusion, and the ordering of two
// dotted texts such as version numbers.

#include "core/ZUNOStringHelpers.h"

#include <QString>

namespace zuno::core {

class ZUNOValidateIP {
public:
    ZUNOValidateIP() = delete;

    // a.b.c.d, each part 0-255; the last part may carry ":port".
    static bool isValid(const QString &address);
    // Both plain addresses (no port) with the same first two parts, start not after end.
    static bool isValidIpRangeFrom(const QString &start, const QString &end);
    // A valid address (its port ignored) from start to end of a valid range, both included.
    static bool isIpAddress(const QString &address, const QString &start, const QString &end);
    // Part by part: a longer part is the greater, parts of one length compare character by
    // character; when all shared parts agree, the text with more parts is the greater.
    static ZUNOStringHelpers::ComparisonResult compare(const QString &first, const QString &second);
};

} // namespace zuno::core
