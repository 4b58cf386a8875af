#pragma once
// Facts about the running program: bundle identifier, name, version, executable path and
// helper folder. Read from "Info.plist" in the program's bundle folder (the folder that
// holds the executable) when there is one, else from what the program set at start.

#include <QString>
#include <QVariantMap>

namespace zuno::platform {

class AppInfo {
public:
    static AppInfo &instance();

    QString bundleIdentifier() const;
    QString name() const;
    QString version() const;
    QString executablePath() const;
    // The folder of the program's bundle, where Info.plist and auxiliary programs live.
    QString bundlePath() const;
    // Folder of the program's auxiliary executables (the relauncher among them).
    QString helperFolder() const;
    // A value of Info.plist (WindowTitle, CopyrightYear, ...); invalid when it has none.
    QVariant infoValue(const QString &key) const;

    // Values a program sets at start; an Info.plist value, when there is one, wins.
    void setBundleIdentifier(const QString &identifier) { m_bundleIdentifier = identifier; }
    void setName(const QString &name) { m_name = name; }
    void setVersion(const QString &version) { m_version = version; }
    // Points the bundle at another folder (tests) and reads its Info.plist again.
    void setBundlePath(const QString &path);

private:
    AppInfo();
    void loadInfoPlist();

    QString m_bundleIdentifier;
    QString m_name;
    QString m_version;
    QString m_bundlePath;
    QString m_plistIdentifier;
    QString m_plistName;
    QString m_plistVersion;
    QVariantMap m_info;
};

} // namespace zuno::platform
