#pragma once
// Unpacks a xar archive into a folder: the table of contents is checked against its
// digest and each wanted entry against its checksums with XarReader first, then
// libarchive's xar reader writes the entries through
// the secure disk writer (nothing lands outside the destination; the first entry refused
// ends the run with an error that names it).

#include "platform/ZUNOError.h"

#include <QString>
#include <functional>

namespace zuno::packaging {

class XarExtractor {
public:
    XarExtractor() = delete;

    // Writes the entries whose path wanted accepts below destination (an existing folder).
    // A bad TOC digest gives "<archive>: checksum mismatch", a bad checksum of an entry
    // "<archive>: <path>: archived checksum mismatch" (or extracted), and neither writes
    // anything.
    static bool extract(const QString &archivePath, const QString &destination,
                        const std::function<bool(const QString &path)> &wanted, ZUNOError *error = nullptr);
};

} // namespace zuno::packaging
