#pragma once
// Ovane as the user's handler of ovane links: the desktop's link opener starts the program
// registered here with the link (which the running Ovane then gets, OvaneSingleInstance).
// An installed Ovane's desktop entry handles them for every user; a copy that is not installed
// (run from a build) registers itself at every launch, so that the copy launched last handles
// the links.

#include <QString>

namespace ovane::OvaneSchemeRegistration {

// The scheme of the links.
inline constexpr const char *Scheme = "ovane";
// The desktop entry's file name, the same as the installed entry's.
inline constexpr const char *DesktopEntryName = "ovane.desktop";

// When an installed application handles ovane links (platform::UrlOpener), nothing is
// written: the user's own ovane.desktop is removed when this registration wrote it (so it no
// longer shadows the installed entry), and true. Otherwise makes executable the user's handler
// of ovane links: writes the desktop entry $XDG_DATA_HOME/applications/ovane.desktop (Name
// appTitle, Exec=<executable> %u, MimeType=x-scheme-handler/ovane;, Icon ovane), sets
// x-scheme-handler/ovane=ovane.desktop in the default applications of
// $XDG_CONFIG_HOME/mimeapps.list (every other line kept). Both files are replaced atomically;
// a mimeapps.list that cannot be read is left alone; false with errorMessage when a file could
// not be written. update-desktop-database runs on the entry's folder after a change, when that
// tool is present.
bool registerHandler(const QString &executable, const QString &appTitle, QString *errorMessage = nullptr);

// The value of an Exec key that runs program with the link: the program quoted as the
// desktop-entry rules want it, then " %u".
QString execLine(const QString &program);

} // namespace ovane::OvaneSchemeRegistration
