#pragma once
// Group ids as the system names them, and the group that stands for each on this host.

#include <QtGlobal>

namespace zuno::platform {

// The system's "admin" group, as file attributes name it.
inline constexpr quint32 kAdminGroupId = 80;

// The host's group for a group id of the system: the admin group becomes the host's
// administrators' group (its log-reading "adm" group), other ids stay as they are.
quint32 hostGroupId(quint32 systemGroupId);

} // namespace zuno::platform
