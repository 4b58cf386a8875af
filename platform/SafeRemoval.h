#pragma once
// Removal of a restricted program's file or folder by a process with more rights than the
// program's owner: only places an administrator's list may reach, never system places.

#include <QString>
#include <QStringList>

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
    };

    // System places, the agent's folders and its mapped support folder.
    static Policy defaultPolicy();
    // Why path may not be removed under policy; null when nothing in the path forbids it
    // (mount points, home folders and the file's identity are checked when removing).
    static QString refusalReason(const QString &path, const Policy &policy = defaultPolicy());
};

} // namespace zuno::platform
