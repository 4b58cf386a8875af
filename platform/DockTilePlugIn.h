#pragma once
// A Dock tile plug-in: code that an application ships in a bundle for the dock, which loads it
// once per session and hands it the application's tile, so that the badge stays current while
// the application does not run. A bundle folder "<Name>.docktileplugin" holds "Info.plist"
// (NSPrincipalClass, CFBundleExecutable naming the library file beside it) and the library, a
// Qt plug-in whose root object implements NSDockTilePlugIn and whose class NSPrincipalClass
// names; a loader refuses a library whose class differs.
//
// On Linux the dock is the badge host OVDockTileHost (one per desktop session), which gives
// the plug-in a LauncherEntryDockTile (platform/DockTile.h).
//
// Threads: the host's main thread makes the plug-in, calls it and delivers what it observes.

#include <QtPlugin>

namespace zuno::platform {

class DockTile;

class NSDockTilePlugIn {
public:
    virtual ~NSDockTilePlugIn() = default;
    // The tile to draw on (not owned), from now on; nullptr when the plug-in should stop
    // (the dock is going away).
    virtual void setDockTile(DockTile *dockTile) = 0;
};

} // namespace zuno::platform

#define NSDockTilePlugIn_iid "com.zunosoftware.NSDockTilePlugIn/1.0"
Q_DECLARE_INTERFACE(zuno::platform::NSDockTilePlugIn, NSDockTilePlugIn_iid)
