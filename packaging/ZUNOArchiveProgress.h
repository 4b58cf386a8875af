#pragma once
// What an archive (ZUNOArchive) tells its host while it builds or extracts, on the thread
// that runs the operation. The start and progress callbacks are optional; every delegate
// hears how the operation ended.

#include "platform/ZUNOError.h"

#include <QString>

namespace zuno::packaging {

class ZUNOArchive;

class ZUNOArchiveProgress {
public:
    virtual ~ZUNOArchiveProgress() = default;
    virtual void archiveStarted(ZUNOArchive &archive);
    // percent from 0 to 100, or -1 for progress that cannot be measured; activity is never
    // null (the archive's default activity stands in for a missing one).
    virtual void archiveUpdatedProgress(ZUNOArchive &archive, float percent, const QString &activity);
    virtual void archiveCompleted(ZUNOArchive &archive) = 0;
    // error is the archive's lastError().
    virtual void archiveFailed(ZUNOArchive &archive, const ZUNOError &error) = 0;
};

} // namespace zuno::packaging
