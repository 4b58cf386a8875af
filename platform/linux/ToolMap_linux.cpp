#include "platform/LoadableLibrary.h"
#include "platform/PathMap.h"
#include "platform/ProcessRights.h"
#include "platform/ToolMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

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
        {QStringLiteral("/bin/systemctl"), QStringLiteral("/bin/systemctl")},
        // Our message window program, in the programs' folder beside the stand-ins' one.
        {QStringLiteral("/Library/Application Support/ZUNO/bin/zunoHelper.app/Contents/MacOS/zunoHelper"),
         QStringLiteral("../../bin/zunoHelper")},
        {QStringLiteral("/usr/bin/hdiutil"), QStringLiteral("hdiutil")},
        {QStringLiteral("/usr/sbin/asr"), QStringLiteral("asr")},
        {QStringLiteral("/usr/bin/du"), QStringLiteral("du")},
        {QStringLiteral("/usr/sbin/pkgutil"), QStringLiteral("pkgutil")},
        {QStringLiteral("/usr/sbin/installer"), QStringLiteral("installer")},
        {QStringLiteral("/usr/sbin/diskutil"), QStringLiteral("diskutil")},
        {QStringLiteral("/usr/sbin/fdisk"), QStringLiteral("fdisk")},
        {QStringLiteral("/usr/bin/productsign"), QStringLiteral("productsign")},
        {QStringLiteral("/usr/bin/qlmanage"), QStringLiteral("qlmanage")},
        {QStringLiteral("/bin/dd"), QStringLiteral("/bin/dd")},
        // A folder: the build links the NTFS tools of ntfs-3g into it.
        {QStringLiteral("/Library/NTFSProgs"), QStringLiteral("ntfsprogs")},
    };
    return entries;
}

// The client tool's folder: its programs lie below the root prefix, so that a test or the
// demonstration puts its own client tool in its temporary root.
const QString ClientToolFolder = QStringLiteral("/usr/local/zuno/bin/");

QMutex g_overridesMutex;
QHash<QString, QString> g_overrides;

// The stand-ins' folder at its path relative to our libraries' folder: the build tree mirrors
// the installed layout, so one path serves both, and the folder is as trusted as the library
// itself. Links are resolved first, so that ".." is taken in the real folder.
QString folderBesideThisLibrary()
{
    return QDir::cleanPath(ourLibraryFolder() + QStringLiteral("/" ZUNO_LIBEXEC_FROM_LIBRARY));
}

} // namespace

QString libexecDir()
{
    const QString dir = trustedEnvironmentValue("ZUNO_LIBEXEC_DIR");
    if (!dir.isNull())
        return dir;
    static const QString beside = folderBesideThisLibrary();
    return beside;
}

QString toolPath(const QString &macTool)
{
    {
        QMutexLocker lock(&g_overridesMutex);
        const auto it = g_overrides.constFind(macTool);
        if (it != g_overrides.constEnd())
            return it.value();
    }
    if (macTool.startsWith(ClientToolFolder))
        return rootPrefix() + macTool;
    const auto it = toolTable().constFind(macTool);
    if (it == toolTable().constEnd())
        return macTool;
    if (!it.value().startsWith(QLatin1Char('/')))
        return QDir::cleanPath(libexecDir() + QLatin1Char('/') + it.value());
    return it.value();
}

QString toolNotStartedReason(const QString &macTool)
{
    // A link that leads nowhere is no program either.
    if (!QFileInfo::exists(toolPath(macTool)))
        return QStringLiteral("The program is not installed: %1").arg(macTool);
    return QStringLiteral("launch path not accessible: %1").arg(macTool);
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
