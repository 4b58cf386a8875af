#pragma once
// The first layout of each message window, the frames the size rule starts from. The window
// frame is its content area; the controls' frames are inside it. As the resources pin them,
// the heading keeps its distance from the window's top edge and the buttons theirs from the
// bottom-right corner when the window changes size; every other control is placed by the
// size rule.

#include "messages/helper/CocoaRect.h"

namespace zuno::helper {

// "HUD", "HUD_NE" (the heads-up window without a close button), "Utility" and "FullScreen".
enum class WindowResource { HUD, HUD_NE, Utility, FullScreen };

struct ResourceLayout {
    CocoaRect window;
    CocoaRect heading;
    CocoaRect description;
    CocoaRect image;
    CocoaRect countdown;
    CocoaRect delayPopup;
    CocoaRect progressBar;
    CocoaRect button1;
    CocoaRect button2;
    bool operator==(const ResourceLayout &) const = default;
};

const ResourceLayout &resourceLayout(WindowResource resource);

} // namespace zuno::helper
