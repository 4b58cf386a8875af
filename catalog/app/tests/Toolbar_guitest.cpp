// The catalog window's toolbar offscreen: the delegate's items, the status item following
// its model and the page loads, the navigation buttons, the search field and the downloads
// button with its popover, and a screenshot of the whole chrome.
#include "ChromeTestKit.h"
#include "catalog/app/OVAttachedPopover.h"
#include "catalog/app/OVITunesToolBarItem.h"
#include "catalog/app/OVITunesViewController.h"
#include "catalog/app/OVSearchBarView.h"
#include "catalog/app/OVShowDownloadsView.h"
#include "catalog/app/OVSplitView.h"
#include "catalog/app/OVSplitViewController.h"
#include "catalog/app/OVTogglePluginsView.h"
#include "catalog/app/OVToolbarDelegate.h"
#include "catalog/app/OVToolbarNavigationView.h"
#include "catalog/engine/InstallerQueue.h"
#include "catalog/engine/InstallerQueueProcessBinder.h"
#include "catalog/engine/OVDeployableObject.h"
#include "catalog/sdk/LocalizedStrings.h"
#include "catalog/sdk/OVPlugin.h"
#include "catalog/sdk/OVWebStatusHub.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "core/ui/ZUNOProgressIndicator.h"
#include "platform/PathMap.h"
#include "platform/RunLoop.h"
#include "testing/Contrast.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"
#include "testing/catalog/FakeAppServices.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QScrollArea>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <thread>

namespace ovane::chrometest {
namespace {

using zuno::testing::waitUntil;

// Exercises a real toolbar delegate and its items offscreen through notifications, clicks and
// keys, then checks the widgets, the plug-ins' recorded calls and the fake services. The items
// outlive the single test, so the fixtures lend their views to a test's window and take them back
// before that window goes. Work posted to the main thread may run later, so tests wait for a
// condition. Where nothing should change, they call settled, which queues a flag behind the
// earlier work and turns the loop until it is set.
bool settled()
{
    // The flag is shared with the queued function, which may still run after the wait has given up
    // and this frame is gone.
    auto done = std::make_shared<bool>(false);
    zuno::platform::RunLoop::runOnMainThread([done] { *done = true; });
    return waitUntil([done] { return *done; });
}

// One toolbar delegate for the whole program, as the application has one.
class Toolbar : public zuno::testing::TempRootTest {
protected:
    // googletest calls this once per suite, also for the fixtures that inherit it, so Toolbar,
    // SearchField and Downloads each get a new delegate after the previous suite has deleted its
    // own.
    static void SetUpTestSuite()
    {
        // The services exist before the delegate and are deleted after it, so they are there for
        // the delegate's whole life.
        s_services = new zuno::testing::FakeAppServices;
        s_delegate = new OVToolbarDelegate;
    }
    static void TearDownTestSuite()
    {
        delete s_delegate;
        delete s_services;
    }
    void SetUp() override
    {
        // The services live as long as the suite, so what one test put in or counted up must be
        // reset here for the next.
        services().pluginList.clear();
        services().currentRow = 0;
        services().vppRetries = 0;
        AppServices::resetLogger();
    }
    void TearDown() override
    {
        // The status item is shared too: its text, bar and listening must not leak into the next
        // test.
        status().stopIndicatorAndClearLabel(true);
        status().stopListeningForWebStatus();
        // Toggling would open a closed popover, so it is called only while one is open.
        if (downloads().popover())
            downloads().togglePopover();
        AppServices::resetLogger();
    }

    static zuno::testing::FakeAppServices &services() { return *s_services; }
    static OVToolbarDelegate &delegate() { return *s_delegate; }
    static OVITunesToolBarItem &status() { return *delegate().statusItem(); }
    // The cast is unchecked. T must be the class the delegate makes for this identifier, and the
    // identifier must be known, since an unknown one gives null, which must not be dereferenced.
    template <typename T> static T &item(const QString &identifier)
    {
        return *static_cast<T *>(delegate().itemForItemIdentifier(identifier));
    }
    static OVToolbarNavigationView &navigation()
    {
        return item<OVToolbarNavigationView>(OVToolbarNavigationView::ItemIdentifier);
    }
    static OVSearchBarView &search() { return item<OVSearchBarView>(OVSearchBarView::ItemIdentifier); }
    static OVShowDownloadsView &downloads()
    {
        return item<OVShowDownloadsView>(OVShowDownloadsView::ItemIdentifier);
    }

    // Both pointers are valid only between SetUpTestSuite and TearDownTestSuite.
    static inline zuno::testing::FakeAppServices *s_services = nullptr;
    static inline OVToolbarDelegate *s_delegate = nullptr;
};

TEST_F(Toolbar, theDelegateKeepsOneItemPerIdentifier)
{
    // The order counts, and the flexible space appears twice, once on each side of the status
    // item.
    EXPECT_EQ(
        delegate().toolbarDefaultItemIdentifiers(),
        QStringList({"Navigation Toolbar Item Identifier", OVToolbarDelegate::FlexibleSpaceItemIdentifier,
                     "iTunes Menu Toolbar Identifier", OVToolbarDelegate::FlexibleSpaceItemIdentifier,
                     "Search Toolbar Item Identifier", "Ovane Show Downloads Toolbar Identifier"}));
    OVToolbarItem *first =
        delegate().itemForItemIdentifier(QStringLiteral("Navigation Toolbar Item Identifier"));
    ASSERT_NE(first, nullptr);
    // Asking again returns the same object and makes no second one. The other tests rely on this
    // when they fetch an item anew for each use.
    EXPECT_EQ(delegate().itemForItemIdentifier(QStringLiteral("Navigation Toolbar Item Identifier")), first);
    EXPECT_EQ(delegate().itemForItemIdentifier(QStringLiteral("Unknown Identifier")), nullptr);
    EXPECT_EQ(first->maxSize(), QSize(200, 40));
    EXPECT_EQ(first->minSize(), QSize(100, 40));
    EXPECT_EQ(delegate().itunesToolBarItem(), &status());
    // The search item has handed its own field to the services, so both names lead to one widget.
    EXPECT_EQ(services().searchBar, search().searchField());

    NotificationRecorder toggles(TogglePluginsNotification);
    delegate().togglePlugins();
    EXPECT_EQ(toggles.received().size(), 1);
}

TEST_F(Toolbar, theSidebarWidthChoosesThePluginItemsImage)
{
    OVTogglePluginsView pluginItem(QStringLiteral("Toggle"));
    delegate().setPluginItem(&pluginItem);
    // The limit itself belongs to the narrow side: 201 counts as an open sidebar and offers to
    // close it, 200 offers to open it.
    post(PluginsWidthChangedNotification, 201.0);
    EXPECT_EQ(pluginItem.imageName(), QStringLiteral("hidePluginsButton-CLOSE.png"));
    post(PluginsWidthChangedNotification, 200.0);
    EXPECT_EQ(pluginItem.imageName(), QStringLiteral("hidePluginsButton-OPEN.png"));
    // The item is a local and the delegate lives on, so the delegate's pointer is cleared before
    // the item is destroyed.
    delegate().setPluginItem(nullptr);
    EXPECT_FALSE(services().imageNamed(pluginItem.imageName()).isNull());
}

TEST_F(Toolbar, theStatusItemShowsWhatItsModelSays)
{
    OVITunesViewController &view = status().iTunesViewController();
    // From a background thread, as a catalog item calls it.
    std::thread([] {
        status().startIndicatorWithInfo({{"Message", "Installing Printers"}, {"Percent", 40.0}});
    }).join();
    // Only the text is waited for. The checks below expect the rest of the same update to be in
    // place once it shows.
    ASSERT_TRUE(waitUntil([&] { return view.label()->text() == QStringLiteral("Installing Printers"); }));
    EXPECT_FALSE(view.label()->isHidden());
    EXPECT_TRUE(view.iconView()->isHidden());
    EXPECT_FALSE(view.progressIndicator()->isHidden());
    EXPECT_FALSE(view.progressIndicator()->isIndeterminate());
    EXPECT_DOUBLE_EQ(view.progressIndicator()->doubleValue(), 40.0);
    EXPECT_TRUE(view.progressIndicator()->standardLook());

    // Called on the main thread, the change is there on return, so the checks need no wait.
    status().startIndicatorWithInfo({{"Message", "Waiting"}}); // no percent: indeterminate
    EXPECT_TRUE(view.progressIndicator()->isIndeterminate());
    // updateLabel waits for the main thread, which turns its loop meanwhile.
    std::atomic<bool> updated{false};
    // Joining at once would deadlock: the thread waits for the main thread, which would be stuck
    // in the join. The loop has to turn until the flag is set.
    std::thread caller([&] {
        status().updateLabel(QStringLiteral("Downloading"));
        updated = true;
    });
    const bool returned = waitUntil([&] { return updated.load(); });
    // The join comes before the ASSERT, which leaves the test on failure. Destroying a thread that
    // has not been joined would end the program.
    caller.join();
    ASSERT_TRUE(returned);
    EXPECT_EQ(view.label()->text(), QStringLiteral("Downloading"));

    // Stopping this way keeps the text beside the icon. The notification below then clears and
    // hides the label.
    status().stopIndicatorAndClearLabel(false);
    EXPECT_TRUE(view.progressIndicator()->isHidden());
    EXPECT_FALSE(view.iconView()->isHidden());
    EXPECT_EQ(view.label()->text(), QStringLiteral("Downloading"));
    post(StatusLabelClearNotification);
    EXPECT_TRUE(view.label()->isHidden());
    EXPECT_EQ(view.label()->text(), QStringLiteral(""));
}

TEST_F(Toolbar, aPageLoadIsFollowedOnlyWhileListening)
{
    const StatusItemModel &model = status().model();
    OVWebStatusHub &hub = OVWebStatusHub::instance();
    status().startListeningForWebStatus();
    emit hub.progressStarted(nullptr);
    EXPECT_EQ(model.text(), localizedString(QStringLiteral("PROCESS_LOADING")));
    // A missing translation that came back as the bare key would satisfy the comparison above, so
    // the key itself is ruled out.
    EXPECT_NE(model.text(), QStringLiteral("PROCESS_LOADING"));
    EXPECT_EQ(status().iTunesViewController().label()->text(), model.text());
    EXPECT_TRUE(model.updatingPageStatus());

    post(UpdateProgressStatusNotification); // the queue finished: ignored during the load
    // Without letting the queued work run first, the check that the bar is still visible would
    // pass before the notification had any chance to hide it.
    ASSERT_TRUE(settled());
    EXPECT_TRUE(model.barVisible());
    // Page progress comes as a fraction and is shown in percent: 0.7 becomes 70.
    status().monitorWebStatus(0.7);
    EXPECT_DOUBLE_EQ(model.barValue(), 70);

    // The end of a load clears the text, stops the bar and also ends the listening, so the next
    // load has to be listened for anew.
    emit hub.progressFinished(nullptr);
    EXPECT_EQ(model.text(), QStringLiteral(""));
    EXPECT_FALSE(model.barVisible());
    EXPECT_FALSE(status().isListeningForWebStatus());
    emit hub.progressStarted(nullptr); // not followed any more
    EXPECT_EQ(model.text(), QStringLiteral(""));

    // After the load, a queue's report reaches the bar again.
    post(StatusItemNotification, 35.0);
    ASSERT_TRUE(settled());
    EXPECT_DOUBLE_EQ(model.barValue(), 35);
    // The same notification that was ignored during the load now stops the bar.
    post(UpdateProgressStatusNotification);
    ASSERT_TRUE(settled());
    EXPECT_FALSE(model.barVisible());
}

TEST_F(Toolbar, navigationFollowsTheSelectedPlugin)
{
    // Three kinds of plug-in: one with a page, one whose hooks answer the three buttons, and one
    // with neither.
    const auto page = testPlugin(QStringLiteral("Page"), QStringLiteral("https://p.test/"));
    const auto hooks =
        testPlugin(QStringLiteral("Hooks"), QString(),
                   OVPluginProtocol::NavBack | OVPluginProtocol::NavForward | OVPluginProtocol::NavHome);
    const auto bare = testPlugin(QStringLiteral("Bare"));
    services().pluginList = {page, hooks, bare};
    OVToolbarNavigationView &nav = navigation();
    // The row is set before the notification goes out, so a handler that asks the services for the
    // current plug-in finds the new one.
    const auto select = [&](int row) {
        services().currentRow = row;
        post(SelectedCellChangedNotification, row);
    };
    const auto enabled = [&] {
        return QList<bool>{nav.back()->isEnabled(), nav.forward()->isEnabled(), nav.home()->isEnabled()};
    };

    select(0);
    // All three buttons are turned off first, so a selection that switched any of them on would
    // show up in the next check.
    nav.monitorWebStatus(false, false);
    nav.home()->setEnabled(false);
    select(0); // a page leaves them to its loads
    EXPECT_EQ(enabled(), QList<bool>({false, false, false}));
    nav.monitorWebStatus(true, false);
    EXPECT_EQ(enabled(), QList<bool>({true, false, false})); // home only for the main plug-in
    // With the main plug-in's id the same page gets its home button too, while back and forward
    // still follow the two arguments.
    page->m_id = ZUNO_OVANE_PLUGIN_ID;
    nav.monitorWebStatus(false, true);
    EXPECT_EQ(enabled(), QList<bool>({false, true, true}));

    select(1);
    EXPECT_EQ(enabled(), QList<bool>({true, true, true}));
    // Each click reaches its own hook once, and home also asks for a VPP retry, which takes that
    // count from 0 to 1.
    QTest::mouseClick(nav.back(), Qt::LeftButton);
    QTest::mouseClick(nav.forward(), Qt::LeftButton);
    QTest::mouseClick(nav.home(), Qt::LeftButton);
    EXPECT_EQ(hooks->backs, 1);
    EXPECT_EQ(hooks->forwards, 1);
    EXPECT_EQ(hooks->homes, 1);
    EXPECT_EQ(services().vppRetries, 1);

    select(2); // no hooks: only home's retry
    // The methods are called directly, so the result does not depend on the buttons being enabled.
    // Back and forward do nothing here, and home raises the retries from 1 to 2.
    nav.backPressed();
    nav.forwardPressed();
    nav.homePressed();
    EXPECT_EQ(services().vppRetries, 2);
    EXPECT_EQ(nav.back()->accessibleName(), QStringLiteral("back"));
    EXPECT_EQ(nav.home()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
}

// Puts the shared search field into a window of the test's own, where it can take keys and focus,
// with one plug-in that records searches and clears. A second field gives Tab somewhere to go.
class SearchField : public Toolbar {
protected:
    void SetUp() override
    {
        Toolbar::SetUp();
        plugin = testPlugin(QStringLiteral("Catalog"), QString(),
                            OVPluginProtocol::SearchText | OVPluginProtocol::SearchClear);
        services().pluginList = {plugin};
        // The field outlives the test, so text left by an earlier one is removed first.
        field()->setText(QString());
        field()->setParent(&window);
        next.setParent(&window);
        next.move(0, 50);
        window.show();
        ASSERT_TRUE(
            QTest::qWaitForWindowExposed(&window, zuno::testing::scaledMsecs(std::chrono::seconds(5))));
    }
    void TearDown() override
    {
        // The field belongs to the toolbar item. It must leave the window before the window is
        // destroyed, because a Qt parent deletes its children.
        field()->setParent(nullptr);
        Toolbar::TearDown();
    }
    static QLineEdit *field() { return search().searchField(); }
    // Counts the log lines for exactly this text: the closing quote is part of the pattern, so
    // \"print\" does not match a search for \"printers\". The count covers the whole log, not just
    // what came since the last call.
    static int searchLines(const QString &text)
    {
        const QString log = QString::fromUtf8(zuno::testing::readFile(
            zuno::platform::mapPath(QStringLiteral("~/Library/Logs/ZUNO/ZUNOApplications.log"))));
        return int(log.count(QStringLiteral("Search For \"%1\"").arg(text)));
    }

    std::shared_ptr<TestPlugin> plugin;
    QWidget window;
    // Declared after the window and so destroyed before it. That way it leaves the window's
    // children by itself, and the window never tries to delete a member.
    QLineEdit next;
};

TEST_F(SearchField, emptyingTheFieldCallsTheClearHookOnce)
{
    QTest::keyClicks(field(), QStringLiteral("ab"));
    // This leaves \"a\", so the hook stays silent. The second Backspace empties the field and
    // calls it.
    QTest::keyClick(field(), Qt::Key_Backspace);
    EXPECT_EQ(plugin->clears, 0);
    QTest::keyClick(field(), Qt::Key_Backspace);
    EXPECT_EQ(plugin->clears, 1);

    QTest::keyClicks(field(), QStringLiteral("printers"));
    // QLineEdit keeps its clear button as a child tool button, which is how the test gets hold of
    // it.
    auto *clearButton = field()->findChild<QToolButton *>();
    ASSERT_NE(clearButton, nullptr);
    QTest::mouseClick(clearButton, Qt::LeftButton);
    // Eight characters vanish at once, yet the count only goes from 1 to 2.
    EXPECT_EQ(plugin->clears, 2);
    EXPECT_EQ(field()->text(), QStringLiteral(""));
}

TEST_F(SearchField, returnSearchesEveryTimeAndIsConsumed)
{
    QTest::keyClicks(field(), QStringLiteral("printers"));
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(plugin->searches, QStringList({"printers"}));
    EXPECT_EQ(searchLines(QStringLiteral("printers")), 1);
    // The keypad's Enter works like Return, and text that has not changed is searched and logged
    // again.
    QTest::keyClick(field(), Qt::Key_Enter); // the same text again
    EXPECT_EQ(plugin->searches, QStringList({"printers", "printers"}));
    EXPECT_EQ(searchLines(QStringLiteral("printers")), 2);

    field()->clear();
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(plugin->searches.last(), QStringLiteral(""));
    // Without a plug-in the searches stay at three: two for the printers and one for the empty
    // text. The log holds two lines for the empty text, one with the plug-in and one without.
    services().pluginList.clear(); // no current plug-in: logged only
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(plugin->searches.size(), 3);
    EXPECT_EQ(searchLines(QString()), 2);
}

TEST_F(SearchField, otherKeysKeepTheirBehaviourAndFindFocusesTheField)
{
    // A field gets the keyboard focus only in an active window, so the activation has to be
    // complete before the notification.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, zuno::testing::scaledMsecs(std::chrono::seconds(5))));
    post(FindSelectedNotification);
    EXPECT_TRUE(field()->hasFocus());
    QTest::keyClicks(field(), QStringLiteral("abc"));
    QTest::keyClick(field(), Qt::Key_Left);
    // Typing three characters leaves the cursor at 3, and Left moves it to 2, so the key still
    // reaches the field.
    EXPECT_EQ(field()->cursorPosition(), 2);
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_EQ(field()->text(), QStringLiteral("abc"));
    QTest::keyClick(field(), Qt::Key_Tab);
    EXPECT_TRUE(next.hasFocus());
    EXPECT_TRUE(plugin->searches.isEmpty());
}

// Gives the downloads button a real queue pane, a main window and a menu item through the
// services, and counts how often the pane's table reloads.
class Downloads : public Toolbar {
protected:
    void SetUp() override
    {
        Toolbar::SetUp();
        pane = InstallerQueue::create();
        pane->loadInterface();
        // Laid out once at the popover's size: the pane reloads itself when its table resizes,
        // and these tests count the reloads the button asks for.
        pane->view()->resize(OVShowDownloadsView::PaneSize);
        pane->view()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane->view()));
        pane->view()->hide();
        services().queuePane = pane;
        services().mainWindow = &window;
        services().showDownloadsItem = &menuItem;
        window.resize(800, 600);
        downloads().view()->setParent(&window);
        downloads().view()->move(500, 0);
        window.show();
        ASSERT_TRUE(
            QTest::qWaitForWindowExposed(&window, zuno::testing::scaledMsecs(std::chrono::seconds(5))));
        // Connected last, so the resets caused by the setup above are not counted.
        connect();
    }
    void TearDown() override
    {
        // The base class goes first: it closes the popover while the pane and the window are still
        // in place. Then the button's view leaves the window, and the services drop their pointers
        // to members that are about to be destroyed.
        Toolbar::TearDown();
        downloads().view()->setParent(nullptr);
        services().mainWindow = nullptr;
        services().showDownloadsItem = nullptr;
        services().queuePane.reset();
    }
    void connect()
    {
        // The window is the connection's context object, so the connection ends with it. The
        // lambda then cannot touch the counter of a finished test.
        QObject::connect(pane->tableView()->model(), &QAbstractItemModel::modelReset, &window,
                         [this] { ++reloads; });
    }

    std::shared_ptr<InstallerQueue> pane;
    QWidget window;
    QAction menuItem{QStringLiteral("Show Downloads")};
    int reloads = 0;
};

TEST_F(Downloads, theButtonShowsTheCount)
{
    OVShowDownloadsView &button = downloads();
    // Waits for image and title together, since the notification may come from another thread and
    // be applied later.
    const auto shows = [&](const char *image, const char *title) {
        return waitUntil([&] {
            return button.imageName() == QLatin1String(image) &&
                   button.button()->text() == QLatin1String(title);
        });
    };
    std::thread([] { post(ProgressButtonUpdateNotification, 3); }).join();
    // The number carries five spaces in front whatever its length, so 12 gives five spaces and two
    // digits.
    EXPECT_TRUE(shows("download_button_number", "     3"));
    EXPECT_EQ(button.badgeNumber(), 3);
    // A count of zero looks the same as a cleared button: the plain image and no title.
    post(ProgressButtonUpdateNotification, 0);
    EXPECT_TRUE(shows("download_button", ""));
    post(ProgressButtonUpdateNotification, 12);
    EXPECT_TRUE(shows("download_button_number", "     12"));
    // This one carries no number, and the badge falls from 12 to 0.
    post(ProgressButtonClearNotification);
    EXPECT_TRUE(shows("download_button", ""));
    EXPECT_EQ(button.badgeNumber(), 0);
    EXPECT_EQ(button.button()->toolTip(), QStringLiteral("Show Downloads"));
    EXPECT_EQ(button.button()->accessibleDescription(), QStringLiteral("downloads"));
}

TEST_F(Downloads, togglingShowsAndHidesThePane)
{
    OVShowDownloadsView &button = downloads();
    NotificationRecorder shown(ShowDownloadsWindowNotification);
    NotificationRecorder hidden(HideDownloadsWindowNotification);

    QTest::mouseClick(button.button(), Qt::LeftButton);
    ASSERT_NE(button.popover(), nullptr);
    // The popover shows the pane's own view and makes no copy, so closing it must hand that view
    // back.
    EXPECT_EQ(button.popover()->content(), pane->view());
    EXPECT_EQ(pane->view()->size(), QSize(340, 400));
    EXPECT_EQ(button.popover()->side(), OVAttachedPopover::Side::Below);
    EXPECT_EQ(button.popover()->borderWidth(), 2.0);
    EXPECT_EQ(button.popover()->viewMargin(), 8.0);
    EXPECT_EQ(button.popover()->arrowHeight(), 10.0);
    EXPECT_EQ(button.popover()->parentWidget(), &window);
    EXPECT_EQ(menuItem.text(), QStringLiteral("Hide Downloads"));
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(shown.received().size(), 1);
    // It fades in, and stays open when the main window takes the focus back.
    EXPECT_TRUE(waitUntil([&] { return button.popover()->windowOpacity() == 1.0; }));
    window.activateWindow();
    // A close caused by the change of focus might be queued, so it gets its chance to run before
    // the check.
    ASSERT_TRUE(settled());
    EXPECT_NE(button.popover(), nullptr);

    post(ToggleDownloadsWindowNotification); // the menu command
    EXPECT_EQ(button.popover(), nullptr);
    EXPECT_EQ(hidden.received().size(), 1);
    EXPECT_EQ(menuItem.text(), QStringLiteral("Show Downloads"));
    // The pane's view survives the popover.
    ASSERT_NE(pane->view(), nullptr);
    // With no parent left, the view was not destroyed along with the popover and can be shown
    // again.
    EXPECT_EQ(pane->view()->parent(), nullptr);

    // One opening and one closing: every count rises by one, which also shows that only the
    // opening reloads the table.
    post(ToggleDownloadsWindowNotification);
    post(ToggleDownloadsWindowNotification);
    EXPECT_EQ(menuItem.text(), QStringLiteral("Show Downloads"));
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(shown.received().size(), 2);
    EXPECT_EQ(hidden.received().size(), 2);
}

TEST_F(Downloads, aRowShowsItsWholeStatusRightOfItsIcon)
{
    auto item = std::make_shared<OVDeployableObject>();
    item->setName(QStringLiteral("Demo policy"));
    const auto row = InstallerQueueProcessBinder::initWithProcess(item);
    pane->addProcess(row);
    downloads().togglePopover();
    ASSERT_NE(downloads().popover(), nullptr);
    // The row at the width the pane's table gives it in the popover.
    QWidget *table = pane->tableView()->viewport();
    // Adding the row does not place it. Its view moves into the table's viewport when the table
    // lays out its rows, and its width means something only from then on.
    ASSERT_TRUE(waitUntil([&] { return row->backingView()->parentWidget() == table; }));
    EXPECT_EQ(row->backingView()->width(), table->width());
    // Run once for each look. An ASSERT in here leaves only the lambda, and the test goes on after
    // it.
    const auto check = [&](const char *look) {
        SCOPED_TRACE(look);
        const QLabel *status = row->statusLabelView();
        ASSERT_FALSE(status->isHidden());
        EXPECT_GE(status->x(), row->labelView()->x()) << "where the name begins, right of the icon";
        EXPECT_GT(status->x(), row->displayView()->geometry().right());
        // The text is measured in the label's own font against the room inside the label, so a
        // status that would be cut off fails.
        EXPECT_LE(status->fontMetrics().horizontalAdvance(status->text()), status->contentsRect().width())
            << status->text().toStdString();
        EXPECT_LT(status->geometry().right(), row->cancelButton()->x()) << "left of the button";
    };
    check("waiting");
    row->changeToCompletedLook();
    // The status text follows the change of look with a delay, so the geometry is checked only
    // after the new text has arrived.
    ASSERT_TRUE(
        waitUntil([&] { return row->statusLabelView()->text().endsWith(QStringLiteral(", Succeeded")); }));
    check("succeeded");
    pane->removeProcess(row);
}

TEST_F(Downloads, aMainWindowResizeHidesAShownPane)
{
    NotificationRecorder hidden(HideDownloadsWindowNotification);
    // With nothing shown a resize must do nothing. A handler that merely toggled would open the
    // pane here.
    post(WindowMainResizeNotification);
    EXPECT_TRUE(hidden.received().isEmpty());
    downloads().togglePopover();
    ASSERT_NE(downloads().popover(), nullptr);
    post(WindowMainResizeNotification);
    EXPECT_EQ(downloads().popover(), nullptr);
    EXPECT_EQ(hidden.received().size(), 1);
}

TEST_F(Downloads, screenshotOfTheChrome)
{
    const auto catalog = testPlugin(QStringLiteral("Self Service"), QStringLiteral("https://c.test/"));
    catalog->m_subtitle = QStringLiteral("catalog.example.com");
    catalog->m_image = services().imageNamed(ApplicationIconName);
    const auto printers = testPlugin(QStringLiteral("Printers"));
    printers->m_subtitle = QStringLiteral("Add a printer");
    printers->m_image = services().imageNamed(QStringLiteral("MacApp.icns"));
    const auto help = testPlugin(QStringLiteral("Help Desk"));
    help->m_image = services().imageNamed(QStringLiteral("ConfigurationProfile.icns"));
    services().pluginList = {catalog, printers, help};

    QMainWindow mainWindow;
    mainWindow.resize(900, 520);
    auto *toolbar = new QToolBar(&mainWindow);
    mainWindow.addToolBar(toolbar);
    // The button's view leaves the fixture's window, because the toolbar is about to take it over.
    downloads().view()->setParent(nullptr);
    delegate().installInToolbar(toolbar);
    OVSplitViewController split;
    mainWindow.setCentralWidget(split.splitView());
    services().mainWindow = &mainWindow;
    mainWindow.show();
    ASSERT_TRUE(
        QTest::qWaitForWindowExposed(&mainWindow, zuno::testing::scaledMsecs(std::chrono::seconds(5))));
    // The notifications go out in the order of a launch, after which the split view shows the
    // plug-in at row 0, the first in the list.
    post(PluginsChangedNotification);
    post(AppWillFinishLaunchingNotification);
    post(AppDidFinishLaunchingNotification);
    ASSERT_TRUE(waitUntil([&] { return split.rightView()->widget() == catalog->view(); }));
    status().startIndicatorWithInfo({{"Message", "Installing Printers"}, {"Percent", 45.0}});
    search().searchField()->setText(QStringLiteral("printers"));
    downloads().updateProgressButton(2);
    downloads().togglePopover();
    ASSERT_NE(downloads().popover(), nullptr);
    // Waits for the end of the fade-in, so the popover is in its final state for the picture.
    ASSERT_TRUE(waitUntil([&] { return downloads().popover()->windowOpacity() == 1.0; }));

    // The window and the popover, which may reach beyond the window, on one canvas.
    OVAttachedPopover *popover = downloads().popover();
    const QRect canvas = mainWindow.geometry().united(popover->geometry());
    QImage shot(canvas.size(), QImage::Format_ARGB32);
    shot.fill(Qt::transparent);
    {
        // The block destroys the painter, and so ends the painting, before the image is saved.
        QPainter painter(&shot);
        // Taking away the canvas corner turns screen positions into positions on the picture. With
        // the corner at (20, 20), a popover at (520, 80) is drawn at (500, 60).
        painter.drawPixmap(mainWindow.geometry().topLeft() - canvas.topLeft(), mainWindow.grab());
        painter.drawPixmap(popover->geometry().topLeft() - canvas.topLeft(), popover->grab());
    }
    const QString folder = QStringLiteral(ZUNO_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/catalog_chrome.png");
    ASSERT_TRUE(shot.save(file));
    // Reads the file back, which shows that a picture that can be decoded was written.
    EXPECT_FALSE(QImage(file).isNull());

    // Closed while its window and toolbar still exist.
    downloads().togglePopover();
    // The toolbar gives its items back before the window goes.
    delete toolbar;
    EXPECT_NE(status().view(), nullptr);
    EXPECT_EQ(status().view()->parent(), nullptr);
    // The window above is a local, so the services and the button's view go back to the fixture's
    // window, where TearDown expects them.
    services().mainWindow = &window;
    downloads().view()->setParent(&window);
}

// The downloads button at the right end of the window's toolbar, as in Ovane: the popover
// hangs over the window, not past its edge, with its arrow at the button, and each row's status
// text, as drawn, reads well on the pane's white. Saved as downloads_popover_right_edge.png.
TEST_F(Downloads, atTheWindowsRightEdgeThePopoverStaysOverTheWindowAndItsRowsRead)
{
    QMainWindow mainWindow;
    // Those 244 px are more than half of the pane's 340, so a popover centred under a button at
    // the edge would still fit on the screen. Only a rule about the window keeps it inside.
    mainWindow.setGeometry(20, 20, 760, 560); // its right edge 244 px short of the screen's
    auto *toolbar = new QToolBar(&mainWindow);
    mainWindow.addToolBar(toolbar);
    downloads().view()->setParent(nullptr);
    delegate().installInToolbar(toolbar);
    mainWindow.setCentralWidget(new QWidget);
    services().mainWindow = &mainWindow;
    mainWindow.show();
    ASSERT_TRUE(
        QTest::qWaitForWindowExposed(&mainWindow, zuno::testing::scaledMsecs(std::chrono::seconds(5))));
    // Each row has a name, a step that brings it to its look, and the ending its status text must
    // then have.
    const struct {
        const char *name;
        std::function<void(OVDeployableObject &, InstallerQueueProcessBinder &)> look;
        QString status; // how the status text ends
    } rows[] = {
        {"Demo policy",
         [](OVDeployableObject &, InstallerQueueProcessBinder &row) { row.changeToCompletedLook(); },
         localizedString(QStringLiteral("PROCESS_SUCCEEDED"))},
        {"Office Suite",
         [](OVDeployableObject &item, InstallerQueueProcessBinder &row) {
             // The message is set before the look changes, so the completed look ends in the
             // cancelled text and not in the succeeded one.
             item.setErrorMsg(localizedString(QStringLiteral("PROCESS_CANCELLED")));
             row.changeToCompletedLook();
         },
         localizedString(QStringLiteral("PROCESS_CANCELLED"))},
        {"Printer Drivers",
         [](OVDeployableObject &, InstallerQueueProcessBinder &row) { row.changeToWaitingLook(); },
         localizedString(QStringLiteral("PROCESS_WAITING"))},
    };
    // Filled in the order of the table above, so one index finds a row's binder and its expected
    // text. It also keeps the binders for the checks and the removal at the end.
    QList<std::shared_ptr<InstallerQueueProcessBinder>> made;
    for (const auto &row : rows) {
        auto item = std::make_shared<OVDeployableObject>();
        item->setName(QString::fromLatin1(row.name));
        made << InstallerQueueProcessBinder::initWithProcess(item);
        pane->addProcess(made.last());
        row.look(*item, *made.last());
    }
    downloads().togglePopover();
    OVAttachedPopover *popover = downloads().popover();
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        for (qsizetype i = 0; i < made.size(); ++i) {
            const QLabel *status = made.at(i)->statusLabelView();
            // A label counts as visible only when all its parents are shown, so this also waits
            // for the popover to have laid out its rows.
            if (!status->isVisible() || !status->text().endsWith(rows[i].status))
                return false;
        }
        return popover->windowOpacity() == 1.0;
    })) << "the popover and its rows never showed";

    const QRect frame = popover->geometry();
    // The frame includes the window's border and title bar, unlike the plain geometry used for the
    // canvas below.
    const QRect windowFrame = mainWindow.frameGeometry();
    EXPECT_TRUE(windowFrame.contains(frame))
        << "the popover's right edge " << frame.right() << " lies past the window's " << windowFrame.right();
    EXPECT_EQ(popover->side(), OVAttachedPopover::Side::Below);
    // The arrow's base, twice the arrow's height wide around the button's middle, lies on the
    // panel's straight top edge.
    const QPoint anchor = downloads().button()->mapToGlobal(
        QPoint(downloads().button()->width() / 2, downloads().button()->height()));
    // An arrow height of 10 asks for 20 px of panel on either side of the button's middle: with
    // the middle at 700 the panel must reach from 680 or less to 720 or more.
    EXPECT_GE(anchor.x() - 2 * popover->arrowHeight(), frame.left());
    EXPECT_LE(anchor.x() + 2 * popover->arrowHeight(), frame.right());

    // The window and the popover on one canvas, as the screen shows them.
    const QRect canvas = mainWindow.geometry().united(frame);
    QImage shot(canvas.size(), QImage::Format_ARGB32);
    shot.fill(Qt::black);
    {
        QPainter painter(&shot);
        painter.drawPixmap(mainWindow.geometry().topLeft() - canvas.topLeft(), mainWindow.grab());
        painter.drawPixmap(frame.topLeft() - canvas.topLeft(), popover->grab());
    }
    const QString folder = QStringLiteral(ZUNO_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/downloads_popover_right_edge.png")));
    // The darkest pixel of each status text reads well on the pane's white.
    for (qsizetype i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        const QLabel *status = made.at(i)->statusLabelView();
        // The label's place on the screen, moved by the canvas corner, gives the pixels its text
        // covers in the picture.
        const QRect drawn(status->mapToGlobal(QPoint(0, 0)) - canvas.topLeft(), status->size());
        // Text edges are blended with the background, so the darkest pixel comes closest to the
        // text's real colour. If no text was drawn this stays white, and the contrast is 1, the
        // lowest there is.
        QColor darkest(Qt::white);
        // The last row and column are included, because QRect's bottom and right lie inside it: a
        // top of 100 and a height of 16 give a bottom of 115.
        for (int y = drawn.top(); y <= drawn.bottom(); ++y) {
            for (int x = drawn.left(); x <= drawn.right(); ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                if (zuno::testing::relativeLuminance(pixel) < zuno::testing::relativeLuminance(darkest))
                    darkest = pixel;
            }
        }
        EXPECT_GE(zuno::testing::contrastRatio(darkest, Qt::white), zuno::testing::ReadableContrast)
            << darkest.name().toStdString();
    }

    // The popover closes first, then the rows leave the pane, and only then does the toolbar go.
    downloads().togglePopover();
    for (const auto &row : made)
        pane->removeProcess(row);
    // The toolbar gives its items back before the window goes.
    delete toolbar;
    // As in the test before, the fixture's window takes over again from the local one, so TearDown
    // finds the button's view where SetUp had put it.
    services().mainWindow = &window;
    downloads().view()->setParent(&window);
}

} // namespace
} // namespace ovane::chrometest
