// ZUNOBasePkgArchive::archiveForPkgFile, in a unit of its own: it makes the package kinds, which
// derive from ZUNOBasePkgArchive, so the base class's own unit does not include them.

#include "core/ZUNOFileManager.h"
#include "packaging/ZUNOBasePkgArchive.h"
#include "packaging/ZUNOFlatPkgArchive.h"
#include "packaging/ZUNOPkgArchive.h"

namespace zuno::packaging {

std::unique_ptr<ZUNOBasePkgArchive> ZUNOBasePkgArchive::archiveForPkgFile(const QString &path)
{
    if (core::ZUNOFileManager::directoryExistsAtPath(path))
        return std::make_unique<ZUNOPkgArchive>(path);
    if (itemExists(path))
        return std::make_unique<ZUNOFlatPkgArchive>(path);
    return nullptr;
}

} // namespace zuno::packaging
