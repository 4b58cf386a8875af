#include "packaging/ZUNOArchiveProgress.h"

namespace zuno::packaging {

void ZUNOArchiveProgress::archiveStarted(ZUNOArchive &) {}

void ZUNOArchiveProgress::archiveUpdatedProgress(ZUNOArchive &, float, const QString &) {}

} // namespace zuno::packaging
