#include "platform/Groups.h"

#include <grp.h>
#include <vector>

namespace zuno::platform {

namespace {

// Debian has no group 80; "adm" is its group of administrators who read system files.
quint32 admGroupId()
{
    group entry{};
    group *found = nullptr;
    std::vector<char> buffer(16384);
    if (getgrnam_r("adm", &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return kAdminGroupId;
    return found->gr_gid;
}

} // namespace

quint32 hostGroupId(quint32 systemGroupId)
{
    if (systemGroupId != kAdminGroupId)
        return systemGroupId;
    static const quint32 adm = admGroupId();
    return adm;
}

} // namespace zuno::platform
