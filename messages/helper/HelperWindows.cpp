#include "messages/helper/HelperWindows.h"

#include <QGuiApplication>
#include <QScreen>

namespace zuno::helper {

std::unique_ptr<HUD_Util_Delegate> openMessageWindow(const HelperDefaults &args, WindowType type,
                                                     bool lockHUD)
{
    WindowResource resource = WindowResource::Utility;
    if (type == WindowType::HUD)
        resource = lockHUD ? WindowResource::HUD_NE : WindowResource::HUD;
    auto delegate = std::make_unique<HUD_Util_Delegate>(args, resource);
    delegate->awakeFromNib();
    delegate->applicationDidFinishLaunching();
    return delegate;
}

std::vector<std::unique_ptr<FullScreenViewController>> openFullScreenWindows(const HelperDefaults &args)
{
    std::vector<std::unique_ptr<FullScreenViewController>> controllers;
    const QScreen *main = QGuiApplication::primaryScreen();
    for (const QScreen *screen : QGuiApplication::screens()) {
        controllers.push_back(
            std::make_unique<FullScreenViewController>(args, screen->geometry(), screen == main));
        controllers.back()->awakeFromNib();
    }
    for (const auto &controller : controllers)
        controller->applicationDidFinishLaunching();
    return controllers;
}

} // namespace zuno::helper
