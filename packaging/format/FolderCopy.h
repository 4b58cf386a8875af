#pragma once
// A copy with the semantics of the system's ditto: a folder's contents go into the
// destination folder (made when missing); a file or link goes to the destination path, or
// under its own name into the destination when that is an existing folder. Modes, times,
// symbolic links and hard links within the copy are kept, owners too when run as root.

#include "platform/ZUNOError.h"

#include <QString>

namespace zuno::packaging {

class FolderCopy {
public:
    FolderCopy() = delete;

    static bool copy(const QString &source, const QString &destination, ZUNOError *error = nullptr);
};

} // namespace zuno::packaging
