#include "packaging/ZUNOPkgInfoPlist.h"

#include "core/ZUNOString.h"
#include "core/ZUNOXmlLoader.h"
#include "core/ZUNOXmlNode.h"
#include "packaging/ZUNOFlatPkgInfoXml.h"
#include "platform/PropertyList.h"

namespace zuno::packaging {

namespace {

const QString IdentifierKey = QStringLiteral("CFBundleIdentifier");
const QString InfoStringKey = QStringLiteral("CFBundleGetInfoString");
const QString VersionKey = QStringLiteral("CFBundleShortVersionString");
const QString MajorVersionKey = QStringLiteral("IFMajorVersion");
const QString MinorVersionKey = QStringLiteral("IFMinorVersion");
const QString AuthorizationKey = QStringLiteral("IFPkgFlagAuthorizationAction");
const QString InstalledSizeKey = QStringLiteral("IFPkgFlagInstalledSize");
const QString RestartKey = QStringLiteral("IFPkgFlagRestartAction");
const QString RootVolumeOnlyKey = QStringLiteral("IFPkgFlagRootVolumeOnly");

const QString RootAuthorization = QStringLiteral("RootAuthorization");
const QString NoAction = QStringLiteral("None");

QVariantMap defaults()
{
    return {
        {IdentifierKey, QString()},
        {InfoStringKey, QString()},
        {VersionKey, QStringLiteral("1.0")},
        {MajorVersionKey, QStringLiteral("1")},
        {MinorVersionKey, QStringLiteral("0")},
        {QStringLiteral("IFPkgFlagAllowBackRev"), false},
        {AuthorizationKey, RootAuthorization},
        {QStringLiteral("IFPkgFlagDefaultLocation"), QStringLiteral("/")},
        {QStringLiteral("IFPkgFlagFollowLinks"), true},
        {QStringLiteral("IFPkgFlagInstallFat"), false},
        {InstalledSizeKey, qint64(0)},
        {QStringLiteral("IFPkgFlagIsRequired"), false},
        {QStringLiteral("IFPkgFlagOverwritePermissions"), false},
        {QStringLiteral("IFPkgFlagRelocatable"), false},
        {RestartKey, NoAction},
        {RootVolumeOnlyKey, false},
        {QStringLiteral("IFPkgFlagUpdateInstalledLanguages"), false},
        // A text on purpose: readers of old packages expect these exact characters.
        {QStringLiteral("IFPkgFormatVersion"), QStringLiteral("0.10000000149011612")},
    };
}

// The restart action of a "PackageInfo" ("restart", "logout", "shutdown") as the property
// list names it, and back by the suffix.
struct RestartName {
    QString packageInfo;
    QString suffix;
};

const RestartName RestartNames[] = {
    {QStringLiteral("restart"), QStringLiteral("Restart")},
    {QStringLiteral("logout"), QStringLiteral("Logout")},
    {QStringLiteral("shutdown"), QStringLiteral("Shutdown")},
};

QString restartActionFromPackageInfo(const QString &action)
{
    for (const RestartName &name : RestartNames) {
        if (action == name.packageInfo)
            return QStringLiteral("Required") + name.suffix;
    }
    return NoAction;
}

QString packageInfoRestartAction(const QString &restartActionType)
{
    for (const RestartName &name : RestartNames) {
        if (restartActionType.endsWith(name.suffix))
            return name.packageInfo;
    }
    return QString();
}

} // namespace

ZUNOPkgInfoPlist::ZUNOPkgInfoPlist() : m_infoPlist(std::make_shared<QVariantMap>(defaults())) {}

ZUNOPkgInfoPlist::ZUNOPkgInfoPlist(std::shared_ptr<QVariantMap> infoPlist) : m_infoPlist(std::move(infoPlist))
{
}

ZUNOPkgInfoPlist ZUNOPkgInfoPlist::fromPlistDictionary(const QVariantMap &dictionary)
{
    return ZUNOPkgInfoPlist(std::make_shared<QVariantMap>(dictionary));
}

ZUNOPkgInfoPlist ZUNOPkgInfoPlist::fromPlistFile(const QString &path)
{
    const QVariant value = platform::readPropertyList(path);
    if (value.typeId() != QMetaType::QVariantMap)
        return ZUNOPkgInfoPlist(nullptr);
    return fromPlistDictionary(value.toMap());
}

ZUNOPkgInfoPlist ZUNOPkgInfoPlist::fromPackageInfoXml(const QString &xml)
{
    ZUNOPkgInfoPlist plist;
    core::ZUNOXmlLoader loader;
    const std::shared_ptr<core::ZUNOXmlNode> root = loader.loadXmlString(xml);
    if (!root)
        return plist;
    plist.setBundleIdentifier(root->stringForAttribute(QStringLiteral("identifier")));
    plist.setBundleVersion(root->stringForAttribute(QStringLiteral("version")));
    const bool rootAuth =
        root->stringForAttribute(QStringLiteral("auth"), QStringLiteral("none")) == QLatin1String("root");
    plist.setAuthorizationActionType(rootAuth ? RootAuthorization : NoAction);
    plist.setRestartActionType(
        restartActionFromPackageInfo(root->stringForAttribute(QStringLiteral("postinstall-action"))));
    const core::ZUNOXmlNode *payload = root->firstNodeAtPath(u"payload");
    plist.setInstalledSize(payload ? payload->intForAttribute(QStringLiteral("installKBytes")) : 0);
    return plist;
}

QString ZUNOPkgInfoPlist::text(const QString &key) const
{
    return m_infoPlist ? m_infoPlist->value(key).toString() : QString();
}

void ZUNOPkgInfoPlist::set(const QString &key, const QVariant &value)
{
    if (m_infoPlist)
        m_infoPlist->insert(key, value);
}

QString ZUNOPkgInfoPlist::bundleIdentifier() const
{
    return text(IdentifierKey);
}
void ZUNOPkgInfoPlist::setBundleIdentifier(const QString &value)
{
    set(IdentifierKey, core::ZUNOString::asBundleIdentifier(value));
}
QString ZUNOPkgInfoPlist::infoString() const
{
    return text(InfoStringKey);
}
void ZUNOPkgInfoPlist::setInfoString(const QString &value)
{
    set(InfoStringKey, value);
}
QString ZUNOPkgInfoPlist::bundleVersion() const
{
    return text(VersionKey);
}
void ZUNOPkgInfoPlist::setBundleVersion(const QString &value)
{
    set(VersionKey, value);
}
QString ZUNOPkgInfoPlist::ifMajorVersion() const
{
    return text(MajorVersionKey);
}
void ZUNOPkgInfoPlist::setIfMajorVersion(const QString &value)
{
    set(MajorVersionKey, value);
}
QString ZUNOPkgInfoPlist::ifMinorVersion() const
{
    return text(MinorVersionKey);
}
void ZUNOPkgInfoPlist::setIfMinorVersion(const QString &value)
{
    set(MinorVersionKey, value);
}
QString ZUNOPkgInfoPlist::restartActionType() const
{
    return text(RestartKey);
}
void ZUNOPkgInfoPlist::setRestartActionType(const QString &value)
{
    set(RestartKey, value);
}
QString ZUNOPkgInfoPlist::authorizationActionType() const
{
    return text(AuthorizationKey);
}
void ZUNOPkgInfoPlist::setAuthorizationActionType(const QString &value)
{
    set(AuthorizationKey, value);
}

bool ZUNOPkgInfoPlist::rootVolumeOnly() const
{
    return m_infoPlist && m_infoPlist->value(RootVolumeOnlyKey).toBool();
}

void ZUNOPkgInfoPlist::setRootVolumeOnly(bool value)
{
    set(RootVolumeOnlyKey, value);
}

qint64 ZUNOPkgInfoPlist::installedSize() const
{
    return m_infoPlist ? m_infoPlist->value(InstalledSizeKey).toLongLong() : 0;
}

void ZUNOPkgInfoPlist::setInstalledSize(qint64 value)
{
    set(InstalledSizeKey, value);
}

ZUNOFlatPkgInfoXml ZUNOPkgInfoPlist::packageInfo() const
{
    ZUNOFlatPkgInfoXml info;
    info.setBundleIdentifier(bundleIdentifier());
    info.setVersion(bundleVersion());
    info.setInstalledSize(qint32(installedSize()));
    info.setRootAuth(authorizationActionType() == RootAuthorization);
    info.setRootVolumeOnly(rootVolumeOnly());
    info.setRestartAction(packageInfoRestartAction(restartActionType()));
    return info;
}

QString ZUNOPkgInfoPlist::packageInfoXml() const
{
    return packageInfo().xml();
}

} // namespace zuno::packaging
