#pragma once
// The description of one component of a flat package, and its "PackageInfo" text: an
// empty first line, no XML declaration, every filled-in value escaped for XML.

#include <QString>

namespace zuno::packaging {

class ZUNOFlatPkgInfoXml {
public:
    QString bundleIdentifier() const { return m_bundleIdentifier; }
    void setBundleIdentifier(const QString &value) { m_bundleIdentifier = value; }
    QString version() const { return m_version; }
    void setVersion(const QString &value) { m_version = value; }
    // The install needs root authorization.
    bool isRootAuth() const { return m_rootAuth; }
    void setRootAuth(bool value) { m_rootAuth = value; }
    // Install on the boot volume only; the Distribution uses it, "PackageInfo" does not.
    bool isRootVolumeOnly() const { return m_rootVolumeOnly; }
    void setRootVolumeOnly(bool value) { m_rootVolumeOnly = value; }
    // "restart", "logout" or "shutdown"; null for none.
    QString restartAction() const { return m_restartAction; }
    void setRestartAction(const QString &value) { m_restartAction = value; }
    // In kilobytes.
    qint32 installedSize() const { return m_installedSize; }
    void setInstalledSize(qint32 value) { m_installedSize = value; }
    // The number of items in the payload.
    qint32 fileCount() const { return m_fileCount; }
    void setFileCount(qint32 value) { m_fileCount = value; }
    // File names of the scripts inside the component's scripts; null for none.
    QString preinstallScript() const { return m_preinstallScript; }
    void setPreinstallScript(const QString &value) { m_preinstallScript = value; }
    QString postinstallScript() const { return m_postinstallScript; }
    void setPostinstallScript(const QString &value) { m_postinstallScript = value; }

    // The "PackageInfo" text, made anew on every call.
    QString xml() const;

private:
    QString m_bundleIdentifier;
    QString m_version = QStringLiteral("1.0");
    bool m_rootAuth = false;
    bool m_rootVolumeOnly = false;
    QString m_restartAction;
    qint32 m_installedSize = 0;
    qint32 m_fileCount = 0;
    QString m_preinstallScript;
    QString m_postinstallScript;
};

} // namespace zuno::packaging
