// The downloads popover on a real X display (the suite's Xvfb, where no compositor runs), read back
// from the screen as a screenshot shows it.
#include "catalog/app/OVAttachedPopover.h"
#include "catalog/app/OVShowDownloadsView.h"
#include "catalog/engine/InstallerQueue.h"
#include "platform/GraphicalSession.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"
#include "testing/catalog/FakeAppServices.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace ovane::popovertest {
namespace {

using zuno::testing::waitUntil;

class PopoverOnX11 : public zuno::testing::TempRootTest {
protected:
    // The popover hangs over the window, so that the window is all that lies behind it.
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        pane = InstallerQueue::create();
        pane->loadInterface();
        services.queuePane = pane;
        services.mainWindow = &window;
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, behind);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        window.setGeometry(40, 40, 900, 600);
        downloads.view()->setParent(&window);
        downloads.view()->move(400, 0);
        window.show();
        ASSERT_TRUE(
            QTest::qWaitForWindowExposed(&window, zuno::testing::scaledMsecs(std::chrono::seconds(5))));
    }
    void TearDown() override
    {
        if (downloads.popover())
            downloads.togglePopover();
        downloads.view()->setParent(nullptr);
    }
    static QImage screen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

    const QColor behind{170, 200, 230};
    zuno::testing::FakeAppServices services;
    std::shared_ptr<InstallerQueue> pane;
    QWidget window;
    OVShowDownloadsView downloads;
};

TEST_F(PopoverOnX11, ItsEdgesShowTheWindowBehindItAndNoBlack)
{
    const bool composited = zuno::platform::windowsAreComposited(QStringLiteral("xcb"));
    downloads.togglePopover();
    OVAttachedPopover *popover = downloads.popover();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->isTranslucent(), composited);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover, zuno::testing::scaledMsecs(std::chrono::seconds(5))));
    ASSERT_EQ(popover->side(), OVAttachedPopover::Side::Below);
    const QRect frame = popover->geometry();
    // Shown once faded in and its white panel, beside the pane, is on the screen.
    const QPoint panel = popover->mapToGlobal(QPoint(int(popover->borderWidth()) + 3, popover->height() / 2));
    QImage shot;
    ASSERT_TRUE(waitUntil([&] {
        shot = screen();
        return popover->windowOpacity() == 1.0 && shot.pixelColor(panel) == QColor(Qt::white);
    })) << "the popover never showed";
    const QString folder = QStringLiteral(ZUNO_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/downloads_popover_x11.png")));

    // The band above the panel beside the arrow, and the rounded corners, show the window.
    const int arrow = int(popover->arrowHeight());
    for (const QPoint &point : {frame.topLeft(), frame.topRight(), frame.topLeft() + QPoint(0, arrow - 1),
                                frame.topRight() + QPoint(0, arrow - 1), frame.bottomLeft(),
                                frame.bottomRight(), frame.topLeft() + QPoint(frame.width() / 4, arrow / 2)})
        EXPECT_EQ(shot.pixelColor(point).name(), behind.name()) << "at " << point.x() << "," << point.y();
    // No pixel of the popover's frame is black or nearly so.
    int dark = 0;
    QPoint first;
    for (int y = frame.top(); y <= frame.bottom(); ++y) {
        for (int x = frame.left(); x <= frame.right(); ++x) {
            if (qGray(shot.pixel(x, y)) < 60 && dark++ == 0)
                first = QPoint(x, y);
        }
    }
    EXPECT_EQ(dark, 0) << "the first at " << first.x() << "," << first.y();
}

} // namespace
} // namespace ovane::popovertest
