#pragma once
// Group ids as the system names them, and the group that stands for each on this host.

#include <QString>
#include <QtGlobal>
#include <optional>

namespace zuno::platform {

// The system's "admin" group, as file attributes name it.
inline constexpr quint32 kAdminGroupId = 80;
// The local group whose members are the system's administrators: they get root rights
// through the privilege backend. (File ownership keeps mapping kAdminGroupId to "adm".)
inline const QString kAdminGroupName = QStringLiteral("sudo");

// The host's group for a group id of the system: the admin group becomes the host's
// administrators' group (its log-reading "adm" group), other ids stay as they are.
quint32 hostGroupId(quint32 systemGroupId);

// The host's group for a group name of the system: "wheel" is root and "admin" is sudo
// (the group whose members may act as root), other names stay as they are.
QString hostGroupName(const QString &systemGroupName);

// The name of a group id; a null string when the database has no entry for it.
QString groupNameForGid(quint32 gid);

// The id of a group name; nothing when the database has no such group.
std::optional<quint32> gidForGroupName(const QString &name);

} // namespace zuno::platform
