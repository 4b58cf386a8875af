#pragma once
// Writes the bill of materials of a folder: every item (the folder itself as ".") with
// its kind, mode, owner, modification time, size and checksum (the POSIX cksum of a file's
// bytes or of a link's target), in the walk order of the payload, with the variables
// "BomInfo", "Paths", "HLIndex", "VIndex" and "Size64". "HLIndex" and "Size64" are written
// as empty trees; a size beyond 32 bits is stored in its low 32 bits.

#include "platform/ZUNOError.h"

#include <QString>

namespace zuno::packaging {

class BomWriter {
public:
    BomWriter() = delete;

    // false with the error when the folder cannot be read or the file cannot be written (its
    // write, sync or close failed: "<bomPath>: <reason>"); the file is replaced as a whole once
    // it is on the disk (platform/OutputFile.h, mode 0644), never left half written.
    static bool write(const QString &folder, const QString &bomPath, ZUNOError *error = nullptr);
};

} // namespace zuno::packaging
