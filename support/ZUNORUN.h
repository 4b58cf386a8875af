#pragma once
// File-manager helper group ZUNORUN: the run folders of the management tools and their
// lock and marker files. Every path handed out lies in a folder that was checked (owner
// 0, the admin group, mode 0700) or made afresh just before; no operation reports failure.

#include <QString>

namespace zuno::support::ZUNORUN {

QString zunoRunDir();
QString legacyZunoRunDir();
QString zunoRunFile(const QString &name);
QString legacyZunoRunFile(const QString &name);

QString checkForTasksFile();
QString enrollLockFile();
QString reEnrollLockFile();
QString updateAlreadyInProgressLockFile();

// path, after checkPermissionsAtPath when something is there, else after creating it.
QString manageRunFolder(const QString &path);
// Leaves a directory with owner 0, the admin group and mode 0700 alone; removes anything
// else at the path (a link as the link, a folder with its contents) and makes it afresh.
void checkPermissionsAtPath(const QString &path);
// Makes the folder and its missing parents with owner 0, the admin group and mode 0700.
void createDirectoryWithPermissionsAtPath(const QString &path);

} // namespace zuno::support::ZUNORUN
