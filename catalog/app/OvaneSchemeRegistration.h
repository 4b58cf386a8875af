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

// Makes this copy the user's handler of ovane links (platform::UrlOpener::registerHandler):
// the entry ovane.desktop named appTitle (Ovane when it is blank) with the icon ovane, which
// starts executable with the link. When an installed Ovane handles the links, nothing is
// written and the user's own entry that an earlier copy wrote is removed. false with
// errorMessage when a file could not be written.
bool registerHandler(const QString &executable, const QString &appTitle, QString *errorMessage = nullptr);

} // namespace ovane::OvaneSchemeRegistration
