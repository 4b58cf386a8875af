#pragma once
// Opens the windows of a run once the application object exists: a heads-up or utility
// window, or one full-screen window per screen. What is returned keeps them open.

#include "messages/helper/FullScreenViewController.h"
#include "messages/helper/HUD_Util_Delegate.h"
#include "messages/helper/HelperStart.h"

#include <memory>
#include <vector>

namespace zuno::helper {

// "HUD" ("HUD_NE" when locked) or "Utility", set up and shown.
std::unique_ptr<HUD_Util_Delegate> openMessageWindow(const HelperDefaults &args, WindowType type,
                                                     bool lockHUD);

// One controller per screen, the main screen's capturing the display, set up and shown.
std::vector<std::unique_ptr<FullScreenViewController>> openFullScreenWindows(const HelperDefaults &args);

} // namespace zuno::helper
