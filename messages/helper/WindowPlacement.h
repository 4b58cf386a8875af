#pragma once
// Where a heads-up or utility window goes on the main screen: a corner named by
// -windowPosition, else the centre.

#include "messages/helper/CocoaRect.h"

#include <QRect>
#include <QString>

namespace zuno::helper {

struct Placement {
    bool isCentered = false;
    // The window's bottom-left corner on the main screen (y upwards) unless centred.
    float x = 0;
    float y = 0;
    bool operator==(const Placement &) const = default;
};

// "ul" (50, SH - 1), "ur" (SW - w - 50, SH), "ll" (50, 75), "lr" (SW - w - 50, 75); anything
// else centres. screenWidth and screenHeight are the main screen's, width the window's.
Placement placeWindow(const QString &position, float screenWidth, float screenHeight, float width);

// The window's frame on screen in Qt's coordinates: placed as placement says on the screen
// whose geometry is given, then moved into its available area, as the platform keeps every
// window's title bar on screen (a corner origin such as "ul"'s would put the whole window
// above the screen's top edge); centred in the available area when the placement says so.
QRect screenFrame(const Placement &placement, const CocoaRect &window, const QRect &screenGeometry,
                  const QRect &availableGeometry);

} // namespace zuno::helper
