/*
 * Stores a section's title and bundle path as given, without checking either.
 */
#include "plugins/installer_pane/host/InstallerSection.h"

namespace zuno::installer {

InstallerSection::InstallerSection(const QString &title, const QString &bundlePath)
    : m_title(title), m_bundlePath(bundlePath)
{
}

} // namespace zuno::installer
