#include "platform/PathMap.h"
#include "platform/ProcessRights.h"

#include <QDir>
#include <cstdlib>

namespace zuno::platform {

namespace {

const QList<QPair<QString, QString>> &pathTable()
{
    // Longest prefixes first, so that "/Library/Logs/ZUNO" wins over a shorter one.
    static const QList<QPair<QString, QString>> entries = {
        {QStringLiteral("/Library/Application Support/ZUNO"), QStringLiteral("/var/lib/zuno")},
        {QStringLiteral("/Library/Preferences"), QStringLiteral("/etc/zuno")},
        {QStringLiteral("/Library/LaunchAgents"), QStringLiteral("/etc/zuno/LaunchAgents")},
        {QStringLiteral("/Library/Logs/ZUNO"), QStringLiteral("/var/log/zuno")},
        {QStringLiteral("/Library/Keychains"), QStringLiteral("/var/lib/zuno/keychains")},
        {QStringLiteral("/Library/PrivilegedHelperTools"),
         QStringLiteral("/usr/local/lib/zuno/PrivilegedHelperTools")},
        {QStringLiteral("/private/var/log"), QStringLiteral("/var/log")},
        {QStringLiteral("/private/var/run"), QStringLiteral("/run")},
        {QStringLiteral("/private/tmp"), QStringLiteral("/tmp")},
        {QStringLiteral("/private/etc"), QStringLiteral("/etc")},
        {QStringLiteral("~/Library/Preferences"), QStringLiteral("~/.config/zuno")},
        {QStringLiteral("~/Library/Logs"), QStringLiteral("~/.local/state/zuno")},
        {QStringLiteral("~/Library/Caches"), QStringLiteral("~/.cache/zuno")},
        {QStringLiteral("~/Library/Keychains"), QStringLiteral("~/.local/share/zuno/keychains")},
        {QStringLiteral("~/Library/Application Support/ZUNO"), QStringLiteral("~/.local/share/zuno")},
        {QStringLiteral("~/Library/Containers"), QStringLiteral("~/.local/share/zuno/containers")},
        // The SSH folder stays where it is; the entry puts it below ZUNO_ROOT for tests.
        {QStringLiteral("~/.ssh"), QStringLiteral("~/.ssh")},
    };
    return entries;
}

bool hasPrefix(const QString &path, const QString &prefix)
{
    return path == prefix || path.startsWith(prefix + QLatin1Char('/'));
}

// The XDG base folders and their defaults below the home folder. Only an absolute value
// counts: a relative value is ignored, as the freedesktop base-folder rules say.
QString withBaseFolder(const QString &mapped)
{
    static const struct {
        const char *variable;
        QLatin1String fallback;
    } bases[] = {
        {"XDG_CONFIG_HOME", QLatin1String("~/.config")},
        {"XDG_STATE_HOME", QLatin1String("~/.local/state")},
        {"XDG_CACHE_HOME", QLatin1String("~/.cache")},
        {"XDG_DATA_HOME", QLatin1String("~/.local/share")},
    };
    for (const auto &base : bases) {
        if (!hasPrefix(mapped, base.fallback))
            continue;
        const QString value = trustedEnvironmentValue(base.variable);
        if (!value.startsWith(QLatin1Char('/')))
            return mapped;
        return QDir::cleanPath(value) + mapped.mid(base.fallback.size());
    }
    return mapped;
}

// useBaseFolders: the XDG variables of this process apply (its own home folder, and it is
// not elevated: trustedEnvironmentValue answers nothing then).
QString mapFor(const QString &macPath, const QString &homeFolder, bool useBaseFolders)
{
    for (const auto &[mac, linuxPlace] : pathTable()) {
        if (!hasPrefix(macPath, mac))
            continue;
        QString mapped = linuxPlace + macPath.mid(mac.size());
        if (useBaseFolders)
            mapped = withBaseFolder(mapped);
        if (mapped.startsWith(QLatin1Char('~')))
            mapped = homeFolder + mapped.mid(1);
        return rootPrefix() + mapped;
    }
    return macPath;
}

} // namespace

QString rootPrefix()
{
    QString prefix = trustedEnvironmentValue("ZUNO_ROOT");
    if (prefix.isNull())
        return QString();
    while (prefix.size() > 1 && prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    return prefix;
}

QByteArrayView rootPrefixVariableText()
{
    return QByteArrayView(std::getenv("ZUNO_ROOT"));
}

QList<QPair<QString, QString>> pathMapTable()
{
    return pathTable();
}

QString mapPathForHome(const QString &macPath, const QString &homeFolder)
{
    return mapFor(macPath, homeFolder, false);
}

QString mapPath(const QString &macPath)
{
    return mapFor(macPath, homeFolder(), true);
}

QString userBaseFolder(UserBaseFolder which)
{
    QString folder = withBaseFolder(which == UserBaseFolder::Config ? QStringLiteral("~/.config")
                                                                    : QStringLiteral("~/.local/share"));
    if (folder.startsWith(QLatin1Char('~')))
        folder = homeFolder() + folder.mid(1);
    return rootPrefix() + folder;
}

} // namespace zuno::platform
