#pragma once
// Fixed macOS paths stay in the code as the system knows them; this map puts them where
// Linux keeps such files, below an optional root prefix (ZUNO_ROOT) used by tests.

#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

namespace zuno::platform {

// The root prefix: ZUNO_ROOT when set (never taken by a set-uid or elevated process), else "".
QString rootPrefix();
// The root prefix's variable as it is set now, unchecked and without a copy: for a cache of
// mapped paths that must notice a change of the root at little cost (a look per log line).
// Valid until the environment changes.
QByteArrayView rootPrefixVariableText();

// The mapped place of a macOS path. "~" stands for the current user's home folder; the
// user's folders go to a "zuno" folder in the XDG base folders (XDG_CONFIG_HOME,
// XDG_STATE_HOME, XDG_CACHE_HOME, XDG_DATA_HOME when set to an absolute path and the process
// is not elevated, else their defaults below the home folder). A path with no mapping is
// returned unchanged.
QString mapPath(const QString &macPath);

// The same for a path in another user's home folder: "~" stands for homeFolder, and the XDG
// variables of this process do not count (they are not that user's).
QString mapPathForHome(const QString &macPath, const QString &homeFolder);

// The user's own XDG base folders, for files that other desktop programs read where the
// freedesktop.org rules put them (desktop entries, default applications): XDG_CONFIG_HOME or
// XDG_DATA_HOME on the terms of mapPath, else ~/.config or ~/.local/share; below the root
// prefix as mapped paths are.
enum class UserBaseFolder { Config, Data };
QString userBaseFolder(UserBaseFolder which);

// The prefix table, macOS prefix -> Linux place; "~/" entries are relative to the home folder.
QList<QPair<QString, QString>> pathMapTable();

} // namespace zuno::platform
