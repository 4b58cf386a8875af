/*
 * Pure arithmetic for the divider's limits, the collapse rule and the sharing of a resize. Nothing
 * is stored between calls. The plug-in count matters only as one or not one.
 */
#include "catalog/app/OVSplitGeometry.h"

#include <algorithm>
#include <cmath>

namespace ovane::OVSplitGeometry {

double constrainMinCoordinate()
{
    return 50.0;
}

double constrainMaxCoordinate(int pluginCount, double proposedMaximum)
{
    return pluginCount == 1 ? 0.0 : proposedMaximum - MinimumContentWidth;
}

double constrainedPosition(int pluginCount, double proposed, double proposedMaximum)
{
    // The right limit is applied last. With one plug-in, a proposed 120 stays 120 against the left
    // limit of 50 and then becomes 0.
    return std::min(std::max(proposed, constrainMinCoordinate()),
                    constrainMaxCoordinate(pluginCount, proposedMaximum));
}

bool canCollapse(bool isSidebar, int pluginCount)
{
    return isSidebar && pluginCount == 1;
}

bool shouldHideDivider(bool sidebarCollapsed, int dividerIndex, int pluginCount)
{
    return sidebarCollapsed && dividerIndex == 0 && pluginCount == 1;
}

SplitFrames resizeSubviews(double oldWidth, double newWidth, double contentWidth, double dividerThickness,
                           bool sidebarCollapsed)
{
    // From 1000 to 1101 with content 785, the change is 101, the content gets 785 + 90.9 = 875.9
    // and the sidebar 225.1.
    const double change = std::trunc(newWidth - oldWidth);
    SplitFrames frames;
    frames.contentWidth = contentWidth + 0.9 * change;
    frames.sidebarWidth = newWidth - frames.contentWidth - dividerThickness;
    frames.contentX = frames.sidebarWidth + dividerThickness;
    frames.applySidebar = !sidebarCollapsed;
    if (sidebarCollapsed) {
        // The split adjusts a collapsed pane away: the content fills the split.
        frames.contentX = 0;
        frames.contentWidth = newWidth;
    }
    return frames;
}

} // namespace ovane::OVSplitGeometry
