// OVDockTileHost [bundle folder]: stands where the dock stands for the Dock tile plug-in of
// the catalog application, one per desktop session (started by its autostart entry). It loads
// the plug-in bundle and hands it the tile of "ovane.desktop", whose badge reaches the docks
// that read the launcher-entry signal, and stays until it is asked to end.
//
// The bundle: the folder given, else the NSDockTilePlugIn entry of the Info.plist beside the
// program (a name in "PlugIns/" beside it, or a full path), else
// "PlugIns/OVDockTilePlugin.docktileplugin" beside it.
//
// Exit status: 0 when asked to end (terminate or interrupt signal), or at once when another
// host of the session runs; 1 with a message on standard error without a session bus or
// with a bundle that cannot be loaded.
#include "platform/AppInfo.h"
#include "platform/Buses.h"
#include "platform/DockTile.h"
#include "platform/DockTilePlugIn.h"
#include "platform/PropertyList.h"
#include "platform/TerminationWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>
#include <cstdio>
#include <functional>

namespace {

using zuno::platform::NSDockTilePlugIn;

const QString kHostServiceName = QStringLiteral("com.zunosoftware.ovane.DockTileHost");
const QString kDefaultBundle = QStringLiteral("OVDockTilePlugin.docktileplugin");

void printError(const QString &message)
{
    std::fprintf(stderr, "OVDockTileHost: %s\n", qPrintable(message));
}

QString defaultBundlePath()
{
    const QDir programFolder(QCoreApplication::applicationDirPath());
    QString name =
        zuno::platform::AppInfo::instance().infoValue(QStringLiteral("NSDockTilePlugIn")).toString();
    if (name.isEmpty())
        name = kDefaultBundle;
    return QDir::isAbsolutePath(name) ? name : programFolder.filePath(QStringLiteral("PlugIns/") + name);
}

// The plug-in of the bundle folder, its root object owned by loader; nullptr with the reason
// in message.
NSDockTilePlugIn *loadPlugIn(const QString &bundlePath, QPluginLoader &loader, QString &message)
{
    const QVariantMap info =
        zuno::platform::readPropertyList(QDir(bundlePath).filePath(QStringLiteral("Info.plist"))).toMap();
    const QString executable = info.value(QStringLiteral("CFBundleExecutable")).toString();
    const QString principalClass = info.value(QStringLiteral("NSPrincipalClass")).toString();
    if (info.isEmpty()) {
        message = QStringLiteral("its Info.plist cannot be read");
        return nullptr;
    }
    // The library lies in the bundle folder itself: a name, never a path leading elsewhere.
    if (executable.isEmpty() || executable.contains(QLatin1Char('/')) || executable == QStringLiteral("..")) {
        message = QStringLiteral("its Info.plist names no library file");
        return nullptr;
    }
    loader.setFileName(QDir(bundlePath).filePath(executable));
    // The class is checked in the library's metadata, before any of its code runs.
    const QString pluginClass = loader.metaData().value(QStringLiteral("className")).toString();
    if (pluginClass.isEmpty()) {
        message = loader.errorString();
        return nullptr;
    }
    if (pluginClass != principalClass) {
        message = QStringLiteral("its principal class %1 differs from the plug-in's class %2")
                      .arg(principalClass, pluginClass);
        return nullptr;
    }
    auto *plugIn = qobject_cast<NSDockTilePlugIn *>(loader.instance());
    if (!plugIn) {
        message =
            loader.isLoaded() ? QStringLiteral("its library is no Dock tile plug-in") : loader.errorString();
        loader.unload();
    }
    return plugIn;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Asked to end, the host first lets the plug-in stop; loaded below, once there is one.
    std::function<void()> stop = [&app] { app.quit(); };
    // Before the bus starts its thread, so that no thread of this process ends on a request.
    const zuno::platform::TerminationWatcher termination([&stop] { stop(); });

    if (!zuno::platform::locateSessionBus() || !zuno::platform::sessionBus().isConnected()) {
        printError(QStringLiteral("no session bus to reach"));
        return 1;
    }
    // One host per session: the first owns the name; the others have nothing to do.
    if (!zuno::platform::sessionBus().registerService(kHostServiceName))
        return 0;

    const QStringList arguments = app.arguments();
    const QString bundlePath = arguments.size() > 1 ? arguments.at(1) : defaultBundlePath();
    QPluginLoader loader;
    QString message;
    NSDockTilePlugIn *plugIn = loadPlugIn(bundlePath, loader, message);
    if (!plugIn) {
        printError(QStringLiteral("The Dock tile plug-in %1 was not loaded: %2").arg(bundlePath, message));
        return 1;
    }

    zuno::platform::LauncherEntryDockTile tile;
    stop = [&] {
        plugIn->setDockTile(nullptr);
        app.quit();
    };
    plugIn->setDockTile(&tile);
    const int status = app.exec();
    // The plug-in goes before the tile it was given.
    delete loader.instance();
    return status;
}
