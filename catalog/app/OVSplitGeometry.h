#pragma once
// The sidebar split's rules as plain functions of numbers: where the divider may go, when
// the sidebar may collapse, and how a window resize shares the new width between the two
// panes. OVSplitView and OVSplitViewController apply them; the frames have x and width only,
// the panes always span the split's height.

namespace ovane::OVSplitGeometry {

// The sidebar's width after launch and when it reopens.
inline constexpr double OpenSidebarWidth = 215.0;
// The least the content keeps beside a dragged divider.
inline constexpr double MinimumContentWidth = 200.0;

// The divider never comes closer than this to the left edge.
double constrainMinCoordinate();
// The divider's right limit for the platform's proposed one: 0 with a single plug-in (the
// sidebar cannot be dragged open), else 200 short of it.
double constrainMaxCoordinate(int pluginCount, double proposedMaximum);
// A dragged divider position within both limits; the right limit wins when they cross.
double constrainedPosition(int pluginCount, double proposed, double proposedMaximum);
// Only the sidebar, and only with a single plug-in.
bool canCollapse(bool isSidebar, int pluginCount);
bool shouldHideDivider(bool sidebarCollapsed, int dividerIndex, int pluginCount);

struct SplitFrames {
    double sidebarX = 0;
    double sidebarWidth = 0;
    double contentX = 0;
    double contentWidth = 0;
    // False while the sidebar is collapsed: its frame is left as it is.
    bool applySidebar = true;
};
// A resize from oldWidth to newWidth: the content takes 90 % of the whole-point change, the
// sidebar the rest; a collapsed sidebar leaves the content the whole width.
SplitFrames resizeSubviews(double oldWidth, double newWidth, double contentWidth, double dividerThickness,
                           bool sidebarCollapsed);

} // namespace ovane::OVSplitGeometry
