#pragma once
// File-manager helper group ZUNOTMP: the client programs' temporary folder. Root gets a
// protected folder under the application-support folder; any other user a folder that only
// that user can enter, never one shared between users. No operation reports failure.

#include <QString>

namespace zuno::support::ZUNOTMP {

// rootTempDir when running as root, else nonRootTempDir.
QString zunoTmpDir();
// "%@/%@" of zunoTmpDir and the name, not normalised.
QString zunoTmpFile(const QString &name);
// "/Library/Application Support/ZUNO/tmp" (owner 0, the admin group, mode 0700), after
// which its parent is given owner 0, group 0, mode 0755.
QString rootTempDir();
// "ZUNO" in the user's runtime folder, else a "ZUNO-<uid>" folder in the system's
// temporary folder: a real directory of the user with mode 0700, made afresh otherwise.
QString nonRootTempDir();
// The user's own runtime folder ($XDG_RUNTIME_DIR when it is a directory of the user), or null.
QString nsTempDir();
void resetApplicationSupportZUNOPermissions();
void resetTmpDirPermissions();
bool isRunningAsRoot();

} // namespace zuno::support::ZUNOTMP
