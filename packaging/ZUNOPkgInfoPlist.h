#pragma once
// The information property list ("Info.plist") of a package in memory: the defaults of a
// new package, typed accessors, and the conversions to and from a flat package's
// "PackageInfo" description.
//
// The dictionary is shared: copies of a ZUNOPkgInfoPlist and whoever holds infoPlist() see
// one map. A list read from a file that could not be read has no map at all; its getters
// then answer nothing (empty text, 0, false) and its setters do nothing.

#include <QString>
#include <QVariantMap>

#include <memory>

namespace zuno::packaging {

class ZUNOFlatPkgInfoXml;

class ZUNOPkgInfoPlist {
public:
    // The defaults of a new package.
    ZUNOPkgInfoPlist();
    // A copy of dictionary, no defaults added.
    static ZUNOPkgInfoPlist fromPlistDictionary(const QVariantMap &dictionary);
    // The dictionary of the property-list file (XML or binary), no defaults added.
    static ZUNOPkgInfoPlist fromPlistFile(const QString &path);
    // The defaults, then what a "PackageInfo" text says.
    static ZUNOPkgInfoPlist fromPackageInfoXml(const QString &xml);

    // The shared map; nullptr when the list was read from an unreadable file.
    std::shared_ptr<QVariantMap> infoPlist() const { return m_infoPlist; }

    QString bundleIdentifier() const;
    // Stores the identifier with diacritics folded and only letters, digits, "." and "-".
    void setBundleIdentifier(const QString &value);
    QString infoString() const;
    void setInfoString(const QString &value);
    QString bundleVersion() const;
    void setBundleVersion(const QString &value);
    QString ifMajorVersion() const;
    void setIfMajorVersion(const QString &value);
    QString ifMinorVersion() const;
    void setIfMinorVersion(const QString &value);
    QString restartActionType() const;
    void setRestartActionType(const QString &value);
    QString authorizationActionType() const;
    void setAuthorizationActionType(const QString &value);
    bool rootVolumeOnly() const;
    void setRootVolumeOnly(bool value);
    // In kilobytes.
    qint64 installedSize() const;
    void setInstalledSize(qint64 value);

    // The flat description of this list (file count and scripts left at their defaults).
    ZUNOFlatPkgInfoXml packageInfo() const;
    // Its "PackageInfo" text.
    QString packageInfoXml() const;

private:
    explicit ZUNOPkgInfoPlist(std::shared_ptr<QVariantMap> infoPlist);
    QString text(const QString &key) const;
    void set(const QString &key, const QVariant &value);

    std::shared_ptr<QVariantMap> m_infoPlist;
};

} // namespace zuno::packaging
