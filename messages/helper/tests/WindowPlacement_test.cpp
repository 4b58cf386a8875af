#include "messages/helper/WindowPlacement.h"

#include <gtest/gtest.h>

using namespace zuno::helper;

TEST(WindowPlacement, CornersAndTheCentre)
{
    const struct {
        QString position;
        Placement expected;
    } cases[] = {
        {"ul", {false, 50, 1079}}, {"ur", {false, 1370, 1080}}, {"ll", {false, 50, 75}},
        {"lr", {false, 1370, 75}}, {"c", {true, 0, 0}},         {"", {true, 0, 0}},
        {"UL", {true, 0, 0}},      {"bogus", {true, 0, 0}},     {QString(), {true, 0, 0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(placeWindow(c.position, 1920, 1080, 500), c.expected) << c.position.toStdString();
}

TEST(WindowPlacement, OnScreenInTheAvailableArea)
{
    // A panel takes the top 30 pixels of the screen.
    const QRect screen(0, 0, 1920, 1080);
    const QRect available(0, 30, 1920, 1050);
    const CocoaRect window{0, 0, 500, 200};
    const struct {
        QString position;
        QRect expected;
    } cases[] = {
        {"ll", QRect(50, 805, 500, 200)},
        {"lr", QRect(1370, 805, 500, 200)},
        // The corner origins of the top corners lie at the screen's top edge: the window is
        // moved down to the top of the available area.
        {"ul", QRect(50, 30, 500, 200)},
        {"ur", QRect(1370, 30, 500, 200)},
    };
    for (const auto &c : cases) {
        const Placement placement = placeWindow(c.position, 1920, 1080, window.width);
        EXPECT_EQ(screenFrame(placement, window, screen, available), c.expected) << c.position.toStdString();
    }

    const QRect centred = screenFrame(Placement{true}, window, screen, available);
    EXPECT_EQ(centred.size(), QSize(500, 200));
    EXPECT_LE((centred.center() - available.center()).manhattanLength(), 1);

    // A screen beside the first, and a window larger than the area.
    EXPECT_EQ(screenFrame(placeWindow("ll", 1280, 1024, 500), window, QRect(1920, 0, 1280, 1024),
                          QRect(1920, 0, 1280, 1024)),
              QRect(1970, 749, 500, 200));
    EXPECT_EQ(screenFrame(placeWindow("lr", 1920, 1080, 2500), CocoaRect{0, 0, 2500, 1200}, screen, available)
                  .topLeft(),
              available.topLeft());
}
