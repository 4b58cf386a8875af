#pragma once
// A frame as the message windows compute it: origin at the bottom-left corner, y growing
// upwards, in single precision. Frames become Qt's top-left rectangles only when applied.

#include <QRect>
#include <cmath>

namespace zuno::helper {

struct CocoaRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    float top() const { return y + height; }
    float right() const { return x + width; }
    bool operator==(const CocoaRect &) const = default;

    // This frame inside a parent of parentHeight, in the parent's top-left coordinates.
    QRect toQt(float parentHeight) const
    {
        return QRect(int(std::lround(x)), int(std::lround(parentHeight - top())), int(std::lround(width)),
                     int(std::lround(height)));
    }
};

} // namespace zuno::helper
