/*
 * Checks the progress display from its pixels up to its controller: how the bar draws and
 * animates, where it sits over a view cell, and how it follows an updater. Drawing is judged by
 * rendering the widget into an image and sampling it, and a redraw also moves an indeterminate
 * bar's own state on, so the number of redraws matters. The controller tests install a
 * process-wide clock that they move by hand, and install null when done.
 */
#include "core/ZUNOProgressUpdater.h"
#include "core/ui/ZUNOProgressCell.h"
#include "core/ui/ZUNOProgressIndicator.h"
#include "core/ui/ZUNOProgressViewController.h"
#include "core/ui/tests/UiPrinters.h"
#include "testing/ManualClock.h"
#include "testing/Wait.h"

#include <QLabel>
#include <QPainter>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>
#include <thread>

using namespace zuno::core;
using zuno::testing::waitUntil;

namespace {

const QColor kTrack(140, 140, 140);

// One redraw of the indicator, as its own paint event draws it.
QImage redraw(ZUNOProgressIndicator &indicator)
{
    QImage image(indicator.size(), QImage::Format_ARGB32);
    // A new QImage holds arbitrary pixels, so it is cleared first. DrawChildren alone leaves out
    // the window background, so alpha above zero means that the paint event drew there.
    image.fill(Qt::transparent);
    indicator.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool isTrack(const QImage &image, int x)
{
    return image.pixelColor(x, image.height() / 2) == kTrack;
}

// Stripes are the only blue-tinted colour of the look.
bool hasStripes(const QImage &image, int fromX, int toX)
{
    for (int x = fromX; x < toX; ++x) {
        const QColor color = image.pixelColor(x, image.height() / 2);
        if (color.blue() > color.red() + 5)
            return true;
    }
    return false;
}

// A 200 x 20 indicator at a value.
struct Bar {
    // With 200 pixels for values up to 100, one unit is two pixels wide: a value of 50 ends at x =
    // 100, leaving 50 inside the fill and 150 outside.
    explicit Bar(double value, bool indeterminate = false)
    {
        indicator.resize(200, 20);
        indicator.setDoubleValue(value);
        indicator.setIndeterminate(indeterminate);
    }
    ZUNOProgressIndicator indicator;
};

} // namespace

TEST(ZUNOProgressIndicator, AValueOfZeroDrawsOnlyTheTrack)
{
    for (bool indeterminate : {false, true}) {
        Bar bar(0.0, indeterminate);
        // Two passes, since an indeterminate bar with a value jumps to full after its first
        // redraw; one at zero must not.
        for (int pass = 0; pass < 2; ++pass) {
            const QImage image = redraw(bar.indicator);
            for (int x : {5, 100, 195})
                EXPECT_TRUE(isTrack(image, x)) << "x " << x << " indeterminate " << indeterminate;
            EXPECT_FALSE(hasStripes(image, 0, 200));
        }
    }
}

TEST(ZUNOProgressIndicator, ADeterminateValueFillsItsShareWithTheGradient)
{
    Bar bar(50.0);
    const QImage image = redraw(bar.indicator);
    EXPECT_FALSE(isTrack(image, 50));
    EXPECT_LT(image.pixelColor(50, 10).red(), 140) << "the gradient runs from grey 160 down to 30";
    EXPECT_TRUE(isTrack(image, 150));
    EXPECT_FALSE(hasStripes(image, 0, 200));
    // The top row is the track's edge, where the faint highlight lies.
    EXPECT_GT(image.pixelColor(100, 0).alpha(), 0);
}

TEST(ZUNOProgressIndicator, AnIndeterminateBarIsFullAndStripedFromItsSecondRedraw)
{
    Bar bar(50.0, true);
    const QImage first = redraw(bar.indicator);
    EXPECT_TRUE(hasStripes(first, 0, 100));
    EXPECT_TRUE(isTrack(first, 150)) << "the first redraw still shows the value";
    // The first redraw itself raises the stored value from 50 to 100, and only the next one draws
    // it.
    EXPECT_DOUBLE_EQ(bar.indicator.doubleValue(), 100.0);

    const QImage second = redraw(bar.indicator);
    EXPECT_FALSE(isTrack(second, 150));
    EXPECT_TRUE(hasStripes(second, 100, 200));
}

TEST(ZUNOProgressIndicator, TheStripesMoveTwoPerRedrawAndWrapAfterTwentyOne)
{
    Bar bar(50.0, true);
    QList<double> phases;
    for (int pass = 0; pass < 12; ++pass) {
        redraw(bar.indicator);
        phases << bar.indicator.progressOffset();
    }
    // The offset is read after each redraw, so the list starts at 2. Once 20 + 2 passes 21 it goes
    // back to 0, not to the remainder 1.
    EXPECT_EQ(phases, QList<double>({2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 0, 2}));
}

TEST(ZUNOProgressIndicator, StartAnimationKeepsOneTimerThatStopAnimationLeavesRunning)
{
    ZUNOProgressIndicator indicator;
    EXPECT_EQ(indicator.animator(), nullptr);
    indicator.startAnimation();
    const QTimer *timer = indicator.animator();
    ASSERT_NE(timer, nullptr);
    indicator.startAnimation();
    EXPECT_EQ(indicator.animator(), timer);
    // Counting the child timers catches a second one that animator() would not reveal.
    EXPECT_EQ(indicator.findChildren<QTimer *>().size(), 1);
    EXPECT_EQ(timer->interval(), 33);
    indicator.stopAnimation();
    EXPECT_TRUE(timer->isActive());
}

TEST(ZUNOProgressIndicator, TheStandardLookFollowsQtsBar)
{
    ZUNOProgressIndicator indicator;
    indicator.setStandardLook(true);
    indicator.setDoubleValue(25.0);
    EXPECT_EQ(indicator.value(), indicator.maximum() / 4);
    indicator.setIndeterminate(true);
    EXPECT_EQ(indicator.maximum(), 0) << "Qt's busy bar";
}

TEST(ZUNOProgressCell, TheIndicatorSitsFourInAndTwoDownOverTheCell)
{
    // The inset of 4 applies to both sides, 100 - 2 * 4 = 92, while the 2 down only shifts the
    // frame and keeps its height of 20.
    EXPECT_EQ(ZUNOProgressCell::progressFrame(QRect(10, 10, 100, 20)), QRect(14, 12, 92, 20));

    QTreeView view;
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), "Installing");
    view.setModel(&model);
    auto *indicator = new ZUNOProgressIndicator(view.viewport());
    ZUNOProgressCell cell;
    cell.setProgress(indicator);
    EXPECT_EQ(cell.progress(), indicator);

    QImage image(120, 40, QImage::Format_ARGB32);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(10, 10, 100, 20);
    // Painting the cell moves and resizes the indicator widget. Position and width match
    // progressFrame, but the height is the widget's own size hint.
    cell.paint(&painter, option, model.index(0, 0));
    EXPECT_EQ(indicator->pos(), QPoint(14, 12));
    EXPECT_EQ(indicator->width(), 92);
    EXPECT_EQ(indicator->height(), indicator->sizeHint().height()) << "sized to fit";
}

namespace {

// A clock that moves only when the test advances it, whose sleeps take a moment of real
// time: the updater's tick thread ticks on without moving time itself. It lives as long as
// the process, so that a tick thread still asleep on it when a test ends finds it there.
class HeldClock : public zuno::testing::ManualClock {
public:
    void sleepMs(qint64) override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

    static HeldClock &installed()
    {
        // Made once and never deleted, but installed again on each call, as the tests that use it
        // end by installing null. Its time runs on from test to test, so they may rely only on how
        // far they advance it.
        static HeldClock *clock = new HeldClock;
        zuno::platform::Clock::install(clock);
        return *clock;
    }
};

} // namespace

TEST(ZUNOProgressViewController, TheBarRisesFromTheStartAndReachesHalfInFiveSeconds)
{
    HeldClock &clock = HeldClock::installed();
    {
        ZUNOProgressViewController controller;
        controller.setProgressTitle("Installing");
        EXPECT_EQ(controller.titleField()->text(), "Installing");
        EXPECT_DOUBLE_EQ(controller.progress(), 0.0);

        clock.advance(4900);
        // Progress arrives from the tick thread, so the test has to wait for it. 4.9 of the 5
        // seconds towards 50 give 49, and another 200 ms pass the half.
        ASSERT_TRUE(waitUntil([&] { return controller.progress() > 0.0; }));
        EXPECT_NEAR(controller.progress(), 49.0, 0.5);

        clock.advance(200);
        ASSERT_TRUE(waitUntil([&] { return controller.progress() >= 50.0; }));
        EXPECT_FALSE(controller.progressBar()->isIndeterminate());
    }
    zuno::platform::Clock::install(nullptr);
}

TEST(ZUNOProgressViewController, TheBarTurnsIndeterminateOnceAndNeverBack)
{
    HeldClock &clock = HeldClock::installed();
    ZUNOProgressViewController controller;
    // With the controller's own updater stopped, the bar changes only through the updateProgress
    // calls below.
    controller.progressUpdater()->stop();

    // An updater that has passed its maximum less one is indeterminate.
    auto updater = ZUNOProgressUpdater::create();
    updater->setAutoProcess(false);
    updater->addProgressSegmentWithDestinationValue(100.0, 1.0, false);
    updater->start();
    clock.advance(2000);
    updater->process();
    ASSERT_TRUE(updater->isIndeterminate());

    controller.updateProgress(*updater);
    ZUNOProgressIndicator *bar = controller.progressBar();
    EXPECT_TRUE(bar->isIndeterminate());
    EXPECT_NE(bar->animator(), nullptr);

    auto determinate = ZUNOProgressUpdater::create();
    determinate->setAutoProcess(false);
    determinate->start();
    // An updater that has only just started is handed to the same bar, which must stay
    // indeterminate all the same.
    controller.updateProgress(*determinate);
    EXPECT_TRUE(bar->isIndeterminate());
    zuno::platform::Clock::install(nullptr);
}
