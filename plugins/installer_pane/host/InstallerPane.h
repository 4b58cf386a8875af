#pragma once
// What a pane of the installer is and what it may ask of the host that shows it. The host
// calls a pane on the main thread only, and a pane calls its host on the main thread only.

#include <QString>

class QWidget;

namespace zuno::installer {

class InstallerPane;
class InstallerSection;

enum InstallerDirection : int { InstallerDirectionForward = 0, InstallerDirectionBackward = 1 };

// The host's side: its Continue button and its order of panes.
class InstallerPaneHost {
public:
    virtual ~InstallerPaneHost() = default;
    virtual void setNextEnabled(bool enabled) = 0;
    // Moves forward from pane without asking it again.
    virtual void gotoNextPane(InstallerPane &pane) = 0;
    virtual bool isCurrentPane(const InstallerPane &pane) const = 0;
};

class InstallerPane {
public:
    // section is not owned and outlives the pane.
    explicit InstallerPane(InstallerSection *section);
    virtual ~InstallerPane();
    InstallerPane(const InstallerPane &) = delete;
    InstallerPane &operator=(const InstallerPane &) = delete;

    virtual QString title() const;
    // Called each time the host shows the pane, coming from direction.
    virtual void didEnterPane(InstallerDirection direction);
    // Asked before the host leaves the pane in direction; false keeps it shown.
    virtual bool shouldExitPane(InstallerDirection direction);
    // The pane's view, owned by the pane; the host shows it while the pane is current.
    virtual QWidget *contentView() const = 0;

    InstallerSection *section() const { return m_section; }

    // The host the pane is shown by (not owned); nullptr until a host takes it.
    void setHost(InstallerPaneHost *host) { m_host = host; }
    InstallerPaneHost *host() const { return m_host; }
    // Passed to the host; nothing without one (isCurrentPane() then answers false).
    // setNextEnabled() acts only while the pane is the current one.
    void setNextEnabled(bool enabled);
    void gotoNextPane();
    bool isCurrentPane() const;

private:
    InstallerSection *m_section;
    InstallerPaneHost *m_host = nullptr;
};

} // namespace zuno::installer
