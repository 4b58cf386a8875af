#include "platform/UserDatabase.h"

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace zuno::platform {

namespace {

// One field of uid's entry in the user database; a null string when there is no entry.
QString passwordEntryField(uint uid, char *passwd::*field)
{
    passwd entry{};
    passwd *found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return QString();
    return QString::fromLocal8Bit(found->*field);
}

} // namespace

QString userNameForUid(uint uid)
{
    return passwordEntryField(uid, &passwd::pw_name);
}

QString currentUserName()
{
    return userNameForUid(::getuid());
}

QString homeFolderForUid(uint uid)
{
    return passwordEntryField(uid, &passwd::pw_dir);
}

} // namespace zuno::platform
