#include "plugins/installer_pane/host/InstallerBundle.h"

#include "platform/PropertyList.h"

#include <QFileInfo>
#include <QLocale>

namespace zuno::installer {

namespace {

// The language folders asked, most specific first: "de_DE", "de", then "en".
QStringList languageFolders()
{
    const QString name = QLocale::system().name();
    QStringList folders{name, name.section(QLatin1Char('_'), 0, 0), QStringLiteral("en")};
    folders.removeDuplicates();
    return folders;
}

} // namespace

InstallerBundle::InstallerBundle(const QString &bundlePath)
    : m_bundlePath(bundlePath),
      m_info(platform::readPropertyList(bundlePath + QStringLiteral("/Info.plist")).toMap())
{
}

QString InstallerBundle::principalClass() const
{
    return m_info.value(QStringLiteral("NSPrincipalClass")).toString();
}

QString InstallerBundle::executablePath() const
{
    const QString name = m_info.value(QStringLiteral("CFBundleExecutable")).toString();
    // A name, not a path: the library lies in the bundle folder itself.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return QString();
    return m_bundlePath + QLatin1Char('/') + name;
}

QString InstallerBundle::localizedString(const QString &key) const
{
    if (!m_stringsRead) {
        m_stringsRead = true;
        for (const QString &language : languageFolders()) {
            const QString table =
                m_bundlePath + QStringLiteral("/Resources/%1.lproj/Localizable.strings").arg(language);
            if (!QFileInfo::exists(table))
                continue;
            const QVariantMap entries = platform::readPropertyList(table).toMap();
            for (auto it = entries.begin(); it != entries.end(); ++it)
                m_strings.insert(it.key(), it.value().toString());
            break;
        }
    }
    return m_strings.value(key, key);
}

} // namespace zuno::installer
