// The window chrome's numbers without pixels: where the sidebar's divider may go, how a
// resize shares the width, where a sidebar row draws, and which side the downloads pane
// takes.
#include "catalog/app/ImageAndTextCell.h"
#include "catalog/app/OVAttachedPopover.h"
#include "catalog/app/OVSplitGeometry.h"

#include <gtest/gtest.h>

using namespace ovane;

namespace {

TEST(SplitGeometry, dividerLimits)
{
    struct Case {
        int plugins;
        double proposed;
        double proposedMaximum;
        double expected;
    };
    const Case cases[] = {
        {3, 10, 800, 50},   // never closer than 50 to the left edge
        {3, 300, 800, 300}, // free in between
        {3, 700, 800, 600}, // the content keeps 200
        {1, 300, 800, 0},   // one plug-in: the sidebar cannot be dragged open
        {2, 220, 400, 200}, // a narrow window: the content's 200 win
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(testing::Message() << each.plugins << " plug-ins, proposed " << each.proposed);
        EXPECT_EQ(OVSplitGeometry::constrainedPosition(each.plugins, each.proposed, each.proposedMaximum),
                  each.expected);
    }
    EXPECT_EQ(OVSplitGeometry::constrainMinCoordinate(), 50.0);
    EXPECT_EQ(OVSplitGeometry::constrainMaxCoordinate(1, 800), 0.0);
    EXPECT_EQ(OVSplitGeometry::constrainMaxCoordinate(2, 800), 600.0);
}

TEST(SplitGeometry, onlyTheSidebarOfASinglePluginCollapses)
{
    EXPECT_TRUE(OVSplitGeometry::canCollapse(true, 1));
    EXPECT_FALSE(OVSplitGeometry::canCollapse(true, 2));
    EXPECT_FALSE(OVSplitGeometry::canCollapse(false, 1));
    EXPECT_TRUE(OVSplitGeometry::shouldHideDivider(true, 0, 1));
    EXPECT_FALSE(OVSplitGeometry::shouldHideDivider(false, 0, 1));
    EXPECT_FALSE(OVSplitGeometry::shouldHideDivider(true, 1, 1));
    EXPECT_FALSE(OVSplitGeometry::shouldHideDivider(true, 0, 2));
}

TEST(SplitGeometry, aResizeGivesTheContentNinetyPercentOfTheWholeChange)
{
    struct Case {
        const char *name;
        double oldWidth, newWidth, contentWidth;
        bool collapsed;
        double sidebarWidth, contentX, expectedContentWidth;
    };
    const Case cases[] = {
        {"widened by 100", 800, 900, 585, false, 225, 225, 675},
        {"half a point", 800, 800.5, 585, false, 215.5, 215.5, 585},
        {"narrowed by 50", 800, 750, 585, false, 210, 210, 540},
        {"collapsed", 800, 900, 800, true, 10, 0, 900},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        const auto frames = OVSplitGeometry::resizeSubviews(each.oldWidth, each.newWidth, each.contentWidth,
                                                            0, each.collapsed);
        EXPECT_DOUBLE_EQ(frames.contentWidth, each.expectedContentWidth);
        EXPECT_DOUBLE_EQ(frames.contentX, each.contentX);
        EXPECT_EQ(frames.applySidebar, !each.collapsed);
        if (!each.collapsed) {
            EXPECT_DOUBLE_EQ(frames.sidebarWidth, each.sidebarWidth);
        }
    }
}

TEST(SidebarCell, rowGeometry)
{
    const QRectF cell(0, 104, 215, 52);
    // The image's square: 3 in, bottom at ceil((52 + 38) / 2) = 45 below the cell's top.
    EXPECT_EQ(ImageAndTextCell::imageRect(cell), QRectF(3, 109, 40, 40));
    EXPECT_EQ(ImageAndTextCell::textArea(cell, 40), QRectF(43, 104, 172, 52));
    EXPECT_EQ(ImageAndTextCell::textArea(cell, 0), cell);
    // The title: centred alone (ceil(35 / 2) = 18), 10 higher over a subtitle 10 lower.
    EXPECT_EQ(ImageAndTextCell::titleOrigin(cell, 40, false), QPointF(50, 122));
    EXPECT_EQ(ImageAndTextCell::titleOrigin(cell, 40, true), QPointF(50, 112));
    EXPECT_EQ(ImageAndTextCell::subtitleOrigin(cell, 40), QPointF(50, 132));
    // Without an image the texts start at 10, whatever the cell's x.
    EXPECT_EQ(ImageAndTextCell::titleOrigin(cell.translated(20, 0), 0, false), QPointF(10, 122));
    EXPECT_EQ(ImageAndTextCell::badgeFrame(QRectF(43, 104, 172, 52), 52), QRectF(175, 52, 163, 52));
    EXPECT_EQ(ImageAndTextCell::imageFrameForCellFrame(cell, QSizeF(32, 32)), QRectF(3, 114, 32, 32));
    EXPECT_EQ(ImageAndTextCell::imageFrameForCellFrame(cell, QSizeF()), QRectF());
    EXPECT_EQ(ImageAndTextCell::cellSize(QSizeF(100, 52), 40), QSizeF(143, 52));
    EXPECT_EQ(ImageAndTextCell::cellSize(QSizeF(100, 52), 0), QSizeF(103, 52));
    EXPECT_EQ(ImageAndTextCell::sendActionOn(256), 1);
    EXPECT_EQ(ImageAndTextCell::sendActionOn(257), 0);
}

TEST(SidebarCell, aNewTitleBecomesTheAccessibleDescriptionOnceOneWasSet)
{
    ImageAndTextCell cell;
    cell.setText(QStringLiteral("Catalog"));
    EXPECT_EQ(cell.accessibleDescription(), QString());
    cell.setText(QStringLiteral("Printers"));
    EXPECT_EQ(cell.accessibleDescription(), QStringLiteral("Printers"));
}

TEST(DownloadsPopover, sideAtTheRightEdge)
{
    const QRect visible(0, 0, 1000, 800);
    struct Case {
        double anchorX;
        OVAttachedPopover::Side expected;
    };
    const Case cases[] = {
        {500, OVAttachedPopover::Side::Below},
        {829, OVAttachedPopover::Side::Below},
        {830, OVAttachedPopover::Side::Automatic}, // 830 + 170 reaches the edge
        {990, OVAttachedPopover::Side::Automatic},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.anchorX);
        EXPECT_EQ(OVAttachedPopover::sideForAnchor(each.anchorX, 170, visible), each.expected);
    }
    // A visible frame that does not start at 0.
    EXPECT_EQ(OVAttachedPopover::sideForAnchor(1829, 170, QRect(1000, 0, 1000, 800)),
              OVAttachedPopover::Side::Below);
}

TEST(DownloadsPopover, frameAndAutomaticSide)
{
    const QSize content(340, 400);
    // Below: centred under the anchor, the arrow's height above the panel.
    EXPECT_EQ(
        OVAttachedPopover::frameForSide(OVAttachedPopover::Side::Below, QPoint(500, 60), content, 10, 10, 0),
        QRect(320, 60, 360, 430));
    const QRect screen(0, 0, 1000, 800);
    // Near the right edge below does not fit, nor above (no room over the anchor): left.
    EXPECT_EQ(OVAttachedPopover::resolveSide(OVAttachedPopover::Side::Automatic, QPoint(950, 400), content,
                                             10, 10, 0, screen),
              OVAttachedPopover::Side::Left);
    // Near the bottom: above.
    EXPECT_EQ(OVAttachedPopover::resolveSide(OVAttachedPopover::Side::Automatic, QPoint(500, 700), content,
                                             10, 10, 0, screen),
              OVAttachedPopover::Side::Above);
    EXPECT_EQ(OVAttachedPopover::resolveSide(OVAttachedPopover::Side::Below, QPoint(950, 700), content, 10,
                                             10, 0, screen),
              OVAttachedPopover::Side::Below);
    // A toolbar button near the right edge: below still fits once the panel slides left.
    EXPECT_EQ(OVAttachedPopover::resolveSide(OVAttachedPopover::Side::Automatic, QPoint(950, 60), content, 10,
                                             10, 0, screen),
              OVAttachedPopover::Side::Below);
}

TEST(DownloadsPopover, theFrameSlidesAlongItsEdgeOntoTheScreen)
{
    using Side = OVAttachedPopover::Side;
    const QRect screen(100, 0, 1000, 800);
    const struct {
        const char *name;
        Side side;
        QRect frame;
        QRect expected;
    } cases[] = {
        {"on the screen already", Side::Below, QRect(320, 60, 360, 430), QRect(320, 60, 360, 430)},
        {"past the right edge", Side::Below, QRect(950, 60, 360, 430), QRect(740, 60, 360, 430)},
        {"past the left edge", Side::Above, QRect(20, 300, 360, 430), QRect(100, 300, 360, 430)},
        {"wider than the screen keeps its left edge", Side::Below, QRect(900, 60, 1200, 430),
         QRect(100, 60, 1200, 430)},
        {"left of the anchor, past the bottom", Side::Left, QRect(300, 600, 370, 420),
         QRect(300, 380, 370, 420)},
        {"right of the anchor, past the top", Side::Right, QRect(300, -50, 370, 420),
         QRect(300, 0, 370, 420)},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(OVAttachedPopover::keptOnScreen(each.side, each.frame, screen), each.expected);
    }
    EXPECT_EQ(OVAttachedPopover::keptOnScreen(Side::Below, QRect(950, 60, 360, 430), QRect()),
              QRect(950, 60, 360, 430));
}

TEST(DownloadsPopover, theFrameSlidesOverTheWindowWhileTheArrowStaysOnItsEdge)
{
    using Side = OVAttachedPopover::Side;
    const QRect window(50, 30, 1180, 740); // right edge at 1229
    const int clearance = 20;
    const struct {
        const char *name;
        Side side;
        QRect frame;
        QPoint anchor;
        QRect expected;
    } cases[] = {
        {"over the window already", Side::Below, QRect(320, 96, 360, 430), QPoint(500, 96),
         QRect(320, 96, 360, 430)},
        {"a button at the right edge", Side::Below, QRect(1016, 96, 360, 430), QPoint(1196, 96),
         QRect(870, 96, 360, 430)},
        // The arrow's base keeps off the panel's rounded corner, though the panel then passes
        // the window's edge.
        {"a button in the window's corner", Side::Below, QRect(1045, 96, 360, 430), QPoint(1225, 96),
         QRect(885, 96, 360, 430)},
        {"past the left edge", Side::Above, QRect(0, 300, 360, 430), QPoint(180, 730),
         QRect(50, 300, 360, 430)},
        {"left of the anchor, past the bottom", Side::Left, QRect(300, 600, 370, 420), QPoint(670, 700),
         QRect(300, 350, 370, 420)},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(OVAttachedPopover::keptInWindow(each.side, each.frame, window, each.anchor, clearance),
                  each.expected);
    }
    // A window narrower than the panel: its left edge, while the arrow allows.
    EXPECT_EQ(OVAttachedPopover::keptInWindow(Side::Below, QRect(100, 96, 360, 430), QRect(150, 30, 200, 500),
                                              QPoint(280, 96), clearance),
              QRect(150, 96, 360, 430));
    EXPECT_EQ(OVAttachedPopover::keptInWindow(Side::Below, QRect(950, 60, 360, 430), QRect(),
                                              QPoint(1130, 60), clearance),
              QRect(950, 60, 360, 430));
}

} // namespace
