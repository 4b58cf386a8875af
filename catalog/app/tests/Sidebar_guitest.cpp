// The catalog window's sidebar offscreen: opening, collapsing and toggling it, dragging its
// divider, showing the selected plug-in, the queue's count badge and the context menu.
#include "ChromeTestKit.h"
#include "catalog/app/OVSplitView.h"
#include "catalog/app/OVSplitViewController.h"
#include "catalog/app/OVTableView.h"
#include "catalog/app/OVTableViewDelegate.h"
#include "catalog/app/ProgressButtonDelegate.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "platform/RunLoop.h"
#include "support/ZUNOSystemInformation.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"
#include "testing/catalog/FakeAppServices.h"

#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>
#include <thread>

namespace ovane::chrometest {
namespace {

using zuno::testing::waitUntil;

class Sidebar : public zuno::testing::TempRootTest {
protected:
    void SetUp() override
    {
        window.resize(800, 600);
        controller.splitView()->setParent(&window);
        controller.splitView()->setGeometry(0, 0, 800, 600);
        window.show();
        ASSERT_TRUE(
            QTest::qWaitForWindowExposed(&window, zuno::testing::scaledMsecs(std::chrono::seconds(5))));
    }
    void TearDown() override { zuno::support::ZUNOSystemInformation::resetStaticVariables(); }

    void setPlugins(const QList<std::shared_ptr<OVPluginProtocol>> &plugins)
    {
        services.pluginList = plugins;
        post(PluginsChangedNotification);
        ASSERT_TRUE(waitUntil([&] { return table()->model()->rowCount() == plugins.size(); }));
    }
    OVTableView *table() const { return controller.tableView(); }
    QRect rowRect(int row) const { return table()->visualRect(table()->model()->index(row, 0)); }
    // Whether what was handed to the main thread before has run.
    static bool settled()
    {
        auto done = std::make_shared<bool>(false);
        zuno::platform::RunLoop::runOnMainThread([done] { *done = true; });
        return waitUntil([done] { return *done; });
    }
    bool animationEnded()
    {
        return waitUntil([&] { return !controller.isAnimating(); });
    }

    zuno::testing::FakeAppServices services;
    std::shared_ptr<TestPlugin> catalog =
        testPlugin(QStringLiteral("Catalog"), QStringLiteral("https://c.test/"));
    std::shared_ptr<TestPlugin> printers = testPlugin(QStringLiteral("Printers"));
    QWidget window;
    OVSplitViewController controller;
};

TEST_F(Sidebar, collapsesWithOnePluginAndReopensWithMore)
{
    setPlugins({catalog});
    post(AppWillFinishLaunchingNotification);
    EXPECT_EQ(table()->width(), 215);
    EXPECT_EQ(OVSplitViewController::leftViewWidth(), 215);
    post(HideLeftTableNotification);
    EXPECT_TRUE(controller.splitView()->isSidebarCollapsed());
    EXPECT_FALSE(table()->isVisible());
    EXPECT_EQ(controller.rightView()->geometry(), QRect(0, 0, 800, 600));

    setPlugins({catalog, printers});
    EXPECT_FALSE(controller.splitView()->isSidebarCollapsed());
    EXPECT_TRUE(table()->isVisible());
    EXPECT_EQ(table()->width(), 215);
    EXPECT_EQ(controller.rightView()->geometry(), QRect(215, 0, 585, 600));

    setPlugins({catalog});
    EXPECT_TRUE(controller.splitView()->isSidebarCollapsed());
}

TEST_F(Sidebar, toggleAnimatesClosedAndOpensAt211)
{
    setPlugins({catalog, printers});
    post(AppWillFinishLaunchingNotification);
    controller.toggleLeftView();
    EXPECT_TRUE(controller.isAnimating());
    ASSERT_TRUE(animationEnded());
    EXPECT_EQ(table()->width(), 1);
    EXPECT_FALSE(table()->isVisible());
    post(TogglePluginsNotification);
    ASSERT_TRUE(animationEnded());
    EXPECT_EQ(table()->width(), 211);
    EXPECT_TRUE(table()->isVisible());
    EXPECT_EQ(controller.rightView()->x(), 211);
}

TEST_F(Sidebar, resizingGivesTheContentNinetyPercent)
{
    setPlugins({catalog, printers});
    post(AppWillFinishLaunchingNotification);
    NotificationRecorder widths(PluginsWidthChangedNotification);
    controller.splitView()->resize(900, 600);
    EXPECT_EQ(controller.rightView()->geometry(), QRect(225, 0, 675, 600));
    EXPECT_EQ(table()->width(), 225);
    ASSERT_FALSE(widths.received().isEmpty());
    EXPECT_EQ(widths.received().first().value(QStringLiteral("object")).toDouble(), 215.0);
}

TEST_F(Sidebar, theDividerStaysBetween50AndTheContents200)
{
    setPlugins({catalog, printers});
    post(AppWillFinishLaunchingNotification);
    QWidget *handle = controller.splitView()->dividerHandle();
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip - QPoint(400, 0));
    EXPECT_EQ(table()->width(), 50);
    QTest::mouseMove(handle, handle->mapFromParent(QPoint(790, 300)));
    EXPECT_EQ(controller.rightView()->width(), 200);
    QTest::mouseMove(handle, handle->mapFromParent(QPoint(300, 300)));
    EXPECT_EQ(table()->width(), 300);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->rect().center());

    setPlugins({catalog}); // one plug-in: collapsed, and no divider to drag open
    EXPECT_TRUE(controller.splitView()->isSidebarCollapsed());
    EXPECT_FALSE(handle->isVisible());
}

TEST_F(Sidebar, aSelectionMakesThePluginCurrentAndShowsIt)
{
    setPlugins({catalog, printers});
    NotificationRecorder selections(SelectedCellChangedNotification);
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, rowRect(1).center());
    EXPECT_EQ(services.currentRow, 1);
    ASSERT_EQ(selections.received().size(), 1);
    EXPECT_EQ(selections.received().first().value(QStringLiteral("object")).toInt(), 1);
    EXPECT_EQ(controller.rightView()->widget(), printers->view());
    EXPECT_EQ(controller.rightView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(controller.rightView()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, rowRect(0).center());
    EXPECT_EQ(controller.rightView()->widget(), catalog->view());
    EXPECT_EQ(controller.rightView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(controller.rightView()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The plug-in's view went back to the plug-in, not away.
    EXPECT_EQ(printers->view()->parent(), nullptr);

    // A click below the rows changes nothing.
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, QPoint(20, 500));
    EXPECT_EQ(services.currentRow, 0);
    EXPECT_EQ(selections.received().size(), 2);
}

TEST_F(Sidebar, onLionThePluginViewKeepsItsOwnSize)
{
    setPlugins({catalog, printers});
    struct Case {
        const char *version;
        bool ownSize;
    };
    for (const Case each : {Case{"10.7.5", true}, Case{"10.9", false}}) {
        SCOPED_TRACE(each.version);
        root.writeFile(QStringLiteral("etc/zuno/com.zunosoftware.zuno.sw_vers.plist"),
                       QByteArray("<plist version=\"1.0\"><dict><key>ProductVersion</key><string>") +
                           each.version + "</string></dict></plist>");
        zuno::support::ZUNOSystemInformation::resetStaticVariables();
        printers->view()->resize(120, 90);
        post(SelectedCellChangedNotification, 1);
        EXPECT_EQ(controller.rightView()->widgetResizable(), !each.ownSize);
        EXPECT_EQ(printers->view()->size() == QSize(120, 90), each.ownSize);
        post(SelectedCellChangedNotification, 5); // outside the list: the area empties
        EXPECT_EQ(controller.rightView()->widget(), nullptr);
    }
}

TEST_F(Sidebar, theQueueBadgeFollowsTheCount)
{
    const auto queue = testPlugin(QStringLiteral("Downloads"), QString(), OVPluginProtocol::IsInstallerQueue);
    setPlugins({catalog, queue});
    ProgressButtonDelegate &badge = controller.tableDelegate()->progressButtonDelegate();
    const auto shows = [&](const QString &text) {
        return waitUntil([&] { return badge.view()->isVisible() && badge.label()->text() == text; });
    };
    const auto hidden = [&] { return waitUntil([&] { return !badge.view()->isVisible(); }); };
    post(ProgressButtonUpdateNotification, 3);
    ASSERT_TRUE(shows(QStringLiteral("3")));
    EXPECT_EQ(badge.view()->parentWidget(), table()->viewport());
    EXPECT_EQ(badge.view()->y(), 52);
    post(ProgressButtonUpdateNotification, 0);
    EXPECT_TRUE(hidden());
    post(ProgressButtonUpdateNotification, 2);
    EXPECT_TRUE(shows(QStringLiteral("2")));
    post(ProgressButtonUpdateNotification, -1);
    EXPECT_TRUE(hidden());
    post(ProgressButtonUpdateNotification, 4);
    EXPECT_TRUE(shows(QStringLiteral("4")));
    // From another thread, as the queue posts it.
    std::thread([] { post(ProgressButtonClearNotification); }).join();
    EXPECT_TRUE(hidden());
    EXPECT_EQ(controller.tableDelegate()->progressButtonNumber(), -1);
}

TEST_F(Sidebar, anEmptiedQueueMovesOnlyItsOwnRowsSelection)
{
    const auto queue = testPlugin(QStringLiteral("Downloads"), QString(), OVPluginProtocol::IsInstallerQueue);
    const auto drained = [&](const QList<std::shared_ptr<OVPluginProtocol>> &plugins) {
        setPlugins(plugins);
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, rowRect(0).center());
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, rowRect(1).center());
        EXPECT_EQ(services.currentRow, 1);
        post(ProgressButtonClearNotification);
        return settled();
    };
    // Row 1 is another plug-in: the user keeps reading it.
    ASSERT_TRUE(drained({catalog, printers}));
    EXPECT_EQ(controller.tableDelegate()->selectedRow(), 1);
    EXPECT_EQ(services.currentRow, 1);
    // Row 1 is the queue's pane: the selection goes back to the catalog.
    ASSERT_TRUE(drained({catalog, queue}));
    EXPECT_EQ(controller.tableDelegate()->selectedRow(), 0);
    EXPECT_EQ(services.currentRow, 0);
    EXPECT_EQ(controller.rightView()->widget(), catalog->view());
}

TEST_F(Sidebar, contextMenuOnRightClickAndControlClick)
{
    const auto withMenu = testPlugin(QStringLiteral("Printers"), QString(), OVPluginProtocol::ContextMenu);
    setPlugins({catalog, withMenu});
    struct Case {
        const char *name;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        int row;
        bool menu;
    };
    const Case cases[] = {
        {"right click", Qt::RightButton, {}, 1, true},
        {"control click", Qt::LeftButton, Qt::MetaModifier, 1, true},
        {"plug-in without the hook", Qt::RightButton, {}, 0, false},
        {"below the rows", Qt::RightButton, {}, -1, false},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        const QPoint point = each.row < 0 ? QPoint(20, 500) : rowRect(each.row).center();
        QTest::mousePress(table()->viewport(), each.button, each.modifiers, point);
        QTest::mouseRelease(table()->viewport(), each.button, each.modifiers, point);
        ASSERT_EQ(table()->contextMenu() != nullptr, each.menu);
        if (each.menu) {
            EXPECT_EQ(table()->contextMenu()->actions().first()->text(), QStringLiteral("Open Printers"));
            EXPECT_TRUE(table()->contextMenu()->isVisible());
            table()->contextMenu()->hide();
        }
    }
    EXPECT_EQ(services.currentRow, 0); // a menu does not select
}

TEST_F(Sidebar, initSelectionSelectsTheFirstRowOnce)
{
    setPlugins({catalog, printers});
    post(AppDidFinishLaunchingNotification);
    ASSERT_TRUE(waitUntil([&] { return controller.tableDelegate()->selectedRow() == 0; }));
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, rowRect(1).center());
    post(AppDidFinishLaunchingNotification);
    ASSERT_TRUE(settled());
    EXPECT_EQ(controller.tableDelegate()->selectedRow(), 1);
}

} // namespace
} // namespace ovane::chrometest
