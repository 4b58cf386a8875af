#pragma once
// Loads a pane bundle's library as a Qt plug-in and makes its pane. A bundle is refused, and
// its library left unloaded, when the library does not load, is no pane factory, or makes
// panes of another class than its NSPrincipalClass.

#include <QString>
#include <memory>

namespace zuno::installer {

class InstallerPane;
class InstallerSection;

class InstallerPaneLoader {
public:
    // The pane of section's bundle; nullptr with the reason in *message when it is refused.
    static std::unique_ptr<InstallerPane> loadPane(InstallerSection *section, QString *message);
};

} // namespace zuno::installer
