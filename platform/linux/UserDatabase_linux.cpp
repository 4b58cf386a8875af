#include "platform/UserDatabase.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace zuno::platform {

QString userNameForUid(uint uid)
{
    passwd entry{};
    passwd *found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return QString();
    return QString::fromLocal8Bit(found->pw_name);
}

QString groupNameForGid(uint gid)
{
    group entry{};
    group *found = nullptr;
    std::vector<char> buffer(16384);
    if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return QString();
    return QString::fromLocal8Bit(found->gr_name);
}

QString currentUserName()
{
    return userNameForUid(::getuid());
}

} // namespace zuno::platform
