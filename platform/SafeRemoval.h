#pragma once
// Removal of a restricted program's file or folder by a process with more rights than the
// program's owner: only places an administrator's list may reach, never system places, and
// only the very file the program was started from.

#include "platform/ProcessTable.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace zuno::platform {

class SafeRemoval {
public:
    // Folders whose contents are never removed, with exceptions inside them; each an
    // absolute path without a trailing "/". A name ending in "*" stands for every name of
    // the last component that starts with the rest ("/lib*" for /lib, /lib64, ...).
    struct Policy {
        QStringList deniedFolders;
        QStringList allowedFolders; // what lies inside (not the folder itself) is allowed
        QStringList alwaysDenied;   // inside an allowed folder, yet denied
        // The home folder of a user id (null when none); unset: the user database.
        std::function<QString(uint uid)> homeFolderForUid;
    };

    virtual ~SafeRemoval() = default;

    // Removes target: program's executable, or a folder holding it (program.path then goes
    // on inside target). Every component from "/" is opened without following a link; the
    // file reached at program.path must still be the one program runs (its identity's
    // device and inode); a folder is emptied without leaving its own file system. Refused
    // for the places of the policy, a mount point, a folder that is its owner's home, and a
    // program whose file was deleted. Answers why it refused, or a null string when the
    // removal went ahead (an entry that cannot be removed is passed over).
    virtual QString removeProgram(const QString &target, const ProcessEntry &program) const = 0;

    // The file system under defaultPolicy() as it stands at each call.
    static const SafeRemoval &system();
    // The file system under a policy of the caller's.
    static std::unique_ptr<SafeRemoval> withPolicy(const Policy &policy);

    // System places, the agent's folders and its mapped support, log and preference folders.
    static Policy defaultPolicy();
    // Why path may not be removed under policy; null when nothing in the path forbids it
    // (mount points, home folders and the file's identity are checked when removing).
    static QString refusalReason(const QString &path, const Policy &policy = defaultPolicy());

    // Removes the item at path without any of the checks above: its last component as it
    // stands (a link as the link), a folder with everything in it on its own file system.
    // Failures are passed over.
    static void removeItem(const QString &path);
};

} // namespace zuno::platform
