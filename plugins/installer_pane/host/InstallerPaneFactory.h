#pragma once
// The plug-in interface of a pane bundle's library: a Qt plug-in whose factory makes the
// pane of the bundle's principal class for a section.

#include <QObject>
#include <QString>
#include <memory>

namespace zuno::installer {

class InstallerPane;
class InstallerSection;

class InstallerPaneFactory {
public:
    virtual ~InstallerPaneFactory() = default;
    // The class name of the panes it makes; the bundle's NSPrincipalClass must name it.
    virtual QString principalClass() const = 0;
    // A new pane for section (not owned; it outlives the pane).
    virtual std::unique_ptr<InstallerPane> makePane(InstallerSection *section) = 0;
};

} // namespace zuno::installer

#define InstallerPaneFactory_iid "com.zunosoftware.InstallerPlugins.InstallerPaneFactory/1.0"
Q_DECLARE_INTERFACE(zuno::installer::InstallerPaneFactory, InstallerPaneFactory_iid)
