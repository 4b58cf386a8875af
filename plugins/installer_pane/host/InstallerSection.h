#pragma once
// One section of an installer package: a name the host shows in its list, and for a pane
// bundle the path of its bundle folder (the folder beside it holds the package's plug-in
// files).

#include <QString>

namespace zuno::installer {

class InstallerSection {
public:
    InstallerSection(const QString &title, const QString &bundlePath);

    QString title() const { return m_title; }
    // The bundle folder of the section's pane; empty for the host's own pages.
    QString bundlePath() const { return m_bundlePath; }

private:
    QString m_title;
    QString m_bundlePath;
};

} // namespace zuno::installer
