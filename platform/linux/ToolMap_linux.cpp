#include "platform/ProcessRights.h"
#include "platform/ToolMap.h"

#include <QHash>
#include <QMutex>

#ifndef ZUNO_DEFAULT_LIBEXEC_DIR
#define ZUNO_DEFAULT_LIBEXEC_DIR "/usr/libexec/zuno"
#endif

namespace zuno::platform {

namespace {

// macOS tool -> Linux tool doing the same job. A value without a "/" names a stand-in
// of ours in the libexec folder; one that is not built (yet) is a missing tool.
const QHash<QString, QString> &toolTable()
{
    static const QHash<QString, QString> entries = {
        {QStringLiteral("/usr/sbin/chown"), QStringLiteral("/bin/chown")},
        {QStringLiteral("/usr/bin/open"), QStringLiteral("open")},
        {QStringLiteral("/usr/bin/su"), QStringLiteral("/bin/su")},
        {QStringLiteral("/usr/bin/sudo"), QStringLiteral("/usr/bin/sudo")},
        {QStringLiteral("/usr/bin/killall"), QStringLiteral("/usr/bin/killall")},
        {QStringLiteral("/usr/sbin/sysctl"), QStringLiteral("/sbin/sysctl")},
        {QStringLiteral("/usr/bin/sw_vers"), QStringLiteral("sw_vers")},
        {QStringLiteral("/usr/sbin/networksetup"), QStringLiteral("networksetup")},
        {QStringLiteral("/usr/bin/ditto"), QStringLiteral("ditto")},
        {QStringLiteral("/usr/bin/dscl"), QStringLiteral("dscl")},
        {QStringLiteral("/usr/bin/mkbom"), QStringLiteral("mkbom")},
        {QStringLiteral("/usr/bin/xar"), QStringLiteral("xar")},
        {QStringLiteral("/bin/launchctl"), QStringLiteral("launchctl")},
        {QStringLiteral("/usr/bin/hdiutil"), QStringLiteral("hdiutil")},
        {QStringLiteral("/usr/sbin/asr"), QStringLiteral("asr")},
        {QStringLiteral("/usr/bin/du"), QStringLiteral("du")},
        {QStringLiteral("/usr/sbin/pkgutil"), QStringLiteral("pkgutil")},
        {QStringLiteral("/usr/sbin/installer"), QStringLiteral("installer")},
        {QStringLiteral("/usr/sbin/diskutil"), QStringLiteral("diskutil")},
        {QStringLiteral("/usr/sbin/fdisk"), QStringLiteral("fdisk")},
        {QStringLiteral("/usr/bin/productsign"), QStringLiteral("productsign")},
        {QStringLiteral("/bin/dd"), QStringLiteral("/bin/dd")},
        // A folder: the build links the NTFS tools of ntfs-3g into it.
        {QStringLiteral("/Library/NTFSProgs"), QStringLiteral("ntfsprogs")},
    };
    return entries;
}

QMutex g_overridesMutex;
QHash<QString, QString> g_overrides;

} // namespace

QString libexecDir()
{
    const QString dir = trustedEnvironmentValue("ZUNO_LIBEXEC_DIR");
    return !dir.isNull() ? dir : QStringLiteral(ZUNO_DEFAULT_LIBEXEC_DIR);
}

QString toolPath(const QString &macTool)
{
    {
        QMutexLocker lock(&g_overridesMutex);
        const auto it = g_overrides.constFind(macTool);
        if (it != g_overrides.constEnd())
            return it.value();
    }
    const auto it = toolTable().constFind(macTool);
    if (it == toolTable().constEnd())
        return macTool;
    if (!it.value().contains(QLatin1Char('/')))
        return libexecDir() + QLatin1Char('/') + it.value();
    return it.value();
}

void overrideTool(const QString &macTool, const QString &replacement)
{
    QMutexLocker lock(&g_overridesMutex);
    if (replacement.isEmpty())
        g_overrides.remove(macTool);
    else
        g_overrides.insert(macTool, replacement);
}

} // namespace zuno::platform
