#include "platform/PathMap.h"
#include "platform/ProcessRights.h"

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
        {QStringLiteral("/Library/PrivilegedHelperTools"),
         QStringLiteral("/usr/local/lib/zuno/PrivilegedHelperTools")},
        {QStringLiteral("/private/var/log"), QStringLiteral("/var/log")},
        {QStringLiteral("/private/var/run"), QStringLiteral("/run")},
        {QStringLiteral("/private/tmp"), QStringLiteral("/tmp")},
        {QStringLiteral("/private/etc"), QStringLiteral("/etc")},
        {QStringLiteral("~/Library/Preferences"), QStringLiteral("~/.config")},
        {QStringLiteral("~/Library/Logs"), QStringLiteral("~/.local/state")},
        {QStringLiteral("~/Library/Caches"), QStringLiteral("~/.cache")},
        {QStringLiteral("~/Library/Keychains"), QStringLiteral("~/.local/share/zuno/keychains")},
        {QStringLiteral("~/Library/Application Support/ZUNO"), QStringLiteral("~/.local/share/zuno")},
        // The SSH folder stays where it is; the entry puts it below ZUNO_ROOT for tests.
        {QStringLiteral("~/.ssh"), QStringLiteral("~/.ssh")},
    };
    return entries;
}

bool hasPrefix(const QString &path, const QString &prefix)
{
    return path == prefix || path.startsWith(prefix + QLatin1Char('/'));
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

QList<QPair<QString, QString>> pathMapTable()
{
    return pathTable();
}

QString mapPathForHome(const QString &macPath, const QString &homeFolder)
{
    for (const auto &[mac, linuxPlace] : pathTable()) {
        if (!hasPrefix(macPath, mac))
            continue;
        QString mapped = linuxPlace + macPath.mid(mac.size());
        if (mapped.startsWith(QLatin1Char('~')))
            mapped = homeFolder + mapped.mid(1);
        return rootPrefix() + mapped;
    }
    return macPath;
}

QString mapPath(const QString &macPath)
{
    return mapPathForHome(macPath, homeFolder());
}

} // namespace zuno::platform
