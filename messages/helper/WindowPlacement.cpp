#include "messages/helper/WindowPlacement.h"

#include <algorithm>

namespace zuno::helper {

Placement placeWindow(const QString &position, float screenWidth, float screenHeight, float width)
{
    if (position == QLatin1String("ul"))
        return {false, 50, screenHeight - 1};
    if (position == QLatin1String("ur"))
        return {false, screenWidth - width - 50, screenHeight};
    if (position == QLatin1String("ll"))
        return {false, 50, 75};
    if (position == QLatin1String("lr"))
        return {false, screenWidth - width - 50, 75};
    return {true, 0, 0};
}

namespace {

// The start of a span of length size moved into [first, last]; a span longer than that
// starts at first.
int within(int start, int size, int first, int last)
{
    return std::max(first, std::min(start, last - size + 1));
}

} // namespace

QRect screenFrame(const Placement &placement, const CocoaRect &window, const QRect &screenGeometry,
                  const QRect &availableGeometry)
{
    const CocoaRect placed{placement.x, placement.y, window.width, window.height};
    QRect frame = placed.toQt(float(screenGeometry.height())).translated(screenGeometry.topLeft());
    if (placement.isCentered)
        frame.moveCenter(availableGeometry.center());
    frame.moveLeft(within(frame.left(), frame.width(), availableGeometry.left(), availableGeometry.right()));
    frame.moveTop(within(frame.top(), frame.height(), availableGeometry.top(), availableGeometry.bottom()));
    return frame;
}

} // namespace zuno::helper
