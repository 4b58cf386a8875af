#include "support/PERMISSIONS.h"

namespace zuno::support::PERMISSIONS {

QVariantMap permissionsDictionaryWithOwner(uint owner, uint groupOwner, uint permissions)
{
    return {{NSFileOwnerAccountID, owner},
            {NSFileGroupOwnerAccountID, groupOwner},
            {NSFilePosixPermissions, permissions}};
}

QVariantMap permissionsDictionaryWithPermissions(uint permissions)
{
    return {{NSFilePosixPermissions, permissions}};
}

} // namespace zuno::support::PERMISSIONS
