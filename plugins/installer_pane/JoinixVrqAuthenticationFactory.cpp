#include "plugins/installer_pane/JoinixVrqAuthenticationFactory.h"

#include "plugins/installer_pane/JoinixVrqAuthenticationPane.h"

namespace zuno::plugins {

QString JoinixVrqAuthenticationFactory::principalClass() const
{
    return QStringLiteral("JoinixVrqAuthenticationPane");
}

std::unique_ptr<installer::InstallerPane>
JoinixVrqAuthenticationFactory::makePane(installer::InstallerSection *section)
{
    // Always the system's own bin folder and time-out.
    return std::make_unique<JoinixVrqAuthenticationPane>(section);
}

} // namespace zuno::plugins
