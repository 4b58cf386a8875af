#pragma once
// Ovane as the user's handler of ovane links: the desktop's link opener starts the program
// registered here with the link (which the running Ovane then gets, OvaneSingleInstance).
// Registered at every launch, so that the copy launched last handles the links.

#include <QString>

namespace ovane::OvaneSchemeRegistration {

// The desktop entry's file name, the same as the installed entry's, which it takes the place of
// for this user.
inline constexpr const char *DesktopEntryName = "ovane.desktop";

// Makes executable the user's handler of ovane links: writes the desktop entry
// $XDG_DATA_HOME/applications/ovane.desktop (Name appTitle, Exec=<executable> %u,
// MimeType=x-scheme-handler/ovane;, Icon ovane), sets x-scheme-handler/ovane=ovane.desktop in
// the default applications of $XDG_CONFIG_HOME/mimeapps.list (every other line kept) and runs
// update-desktop-database on the entry's folder when that tool is present. Both files are
// replaced atomically; a mimeapps.list that cannot be read is left alone. false with
// errorMessage when a file could not be written.
bool registerHandler(const QString &executable, const QString &appTitle, QString *errorMessage = nullptr);

// The value of an Exec key that runs program with the link: the program quoted as the
// desktop-entry rules want it, then " %u".
QString execLine(const QString &program);

} // namespace ovane::OvaneSchemeRegistration
