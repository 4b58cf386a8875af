#pragma once
// File-manager helper group PERMISSIONS: attribute dictionaries of owner, group and mode,
// under the keys the system's file attributes use.

#include <QString>
#include <QVariantMap>

namespace zuno::support::PERMISSIONS {

inline const QString NSFileOwnerAccountID = QStringLiteral("NSFileOwnerAccountID");
inline const QString NSFileGroupOwnerAccountID = QStringLiteral("NSFileGroupOwnerAccountID");
inline const QString NSFilePosixPermissions = QStringLiteral("NSFilePosixPermissions");

QVariantMap permissionsDictionaryWithOwner(uint owner, uint groupOwner, uint permissions);
QVariantMap permissionsDictionaryWithPermissions(uint permissions);

} // namespace zuno::support::PERMISSIONS
