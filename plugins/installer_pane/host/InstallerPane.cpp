#include "plugins/installer_pane/host/InstallerPane.h"

#include "plugins/installer_pane/host/InstallerSection.h"

namespace zuno::installer {

InstallerPane::InstallerPane(InstallerSection *section) : m_section(section) {}

InstallerPane::~InstallerPane() = default;

QString InstallerPane::title() const
{
    return m_section ? m_section->title() : QString();
}

void InstallerPane::didEnterPane(InstallerDirection) {}

bool InstallerPane::shouldExitPane(InstallerDirection)
{
    return true;
}

void InstallerPane::setNextEnabled(bool enabled)
{
    // The button belongs to the page shown; a pane that is not shown leaves it alone.
    if (isCurrentPane())
        m_host->setNextEnabled(enabled);
}

void InstallerPane::gotoNextPane()
{
    if (m_host)
        m_host->gotoNextPane(*this);
}

bool InstallerPane::isCurrentPane() const
{
    return m_host && m_host->isCurrentPane(*this);
}

} // namespace zuno::installer
