#pragma once
// The bundle's plug-in: makes the enrollment pane for the installer's section.

#include "plugins/installer_pane/host/InstallerPaneFactory.h"

#include <QObject>

namespace zuno::plugins {

class JoinixVrqAuthenticationFactory : public QObject, public installer::InstallerPaneFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID InstallerPaneFactory_iid)
    Q_INTERFACES(zuno::installer::InstallerPaneFactory)

public:
    QString principalClass() const override;
    std::unique_ptr<installer::InstallerPane> makePane(installer::InstallerSection *section) override;
};

} // namespace zuno::plugins
