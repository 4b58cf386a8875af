#include "platform/AppInfo.h"

#include "platform/PropertyList.h"

#include <QFileInfo>

namespace zuno::platform {

AppInfo &AppInfo::instance()
{
    static AppInfo info;
    return info;
}

AppInfo::AppInfo()
{
    setBundlePath(QFileInfo(executablePath()).absolutePath());
}

void AppInfo::setBundlePath(const QString &path)
{
    m_bundlePath = path;
    loadInfoPlist();
}

void AppInfo::loadInfoPlist()
{
    const QString plistPath = m_bundlePath + QStringLiteral("/Info.plist");
    m_info = QFileInfo::exists(plistPath) ? readPropertyList(plistPath).toMap() : QVariantMap();
    m_plistIdentifier = m_info.value(QStringLiteral("CFBundleIdentifier")).toString();
    m_plistName = m_info.value(QStringLiteral("CFBundleName")).toString();
    m_plistVersion = m_info
                         .value(QStringLiteral("CFBundleShortVersionString"),
                                m_info.value(QStringLiteral("CFBundleVersion")))
                         .toString();
}

QVariant AppInfo::infoValue(const QString &key) const
{
    return m_info.value(key);
}

static QString firstOf(const QString &a, const QString &b)
{
    return a.isEmpty() ? b : a;
}

QString AppInfo::bundleIdentifier() const
{
    return firstOf(m_plistIdentifier, m_bundleIdentifier);
}

QString AppInfo::name() const
{
    return firstOf(m_plistName, firstOf(m_name, QFileInfo(executablePath()).fileName()));
}

QString AppInfo::version() const
{
    return firstOf(m_plistVersion, m_version);
}

QString AppInfo::bundlePath() const
{
    return m_bundlePath;
}

QString AppInfo::helperFolder() const
{
    return m_bundlePath;
}

} // namespace zuno::platform
