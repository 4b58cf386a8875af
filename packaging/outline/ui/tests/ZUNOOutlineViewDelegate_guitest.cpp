/*
 * Drives the outline's controller with mouse clicks, key presses and direct calls, and checks
 * which rows end up selected, which detail view is shown and what the data objects and the host
 * were told. Nodes made with detailNode write to the same log as the host callbacks, so one
 * comparison of the log checks both the calls and their order. selectFirst clears that log, which
 * leaves only the entries of the step under test. The delayed restore after a rename runs on a
 * clock that the tests advance by hand, so its 100 ms need no real waiting.
 */
#include "packaging/outline/ZUNOSearchFolderItem.h"
#include "packaging/outline/ui/tests/OutlineUiTestKit.h"
#include "platform/RunLoop.h"
#include "testing/Wait.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <thread>

#include <gtest/gtest.h>

using namespace zuno::packaging;
using namespace zuno::packaging::outlinetest;

namespace {

// A header "Sources" (expanded) with the detail nodes a, b and c (c editable), and a group row.
class OutlineControllerTest : public ::testing::Test, public OutlineFixture {
protected:
    // The tree is complete, flags included, before setContent gets it, so the first build of the
    // rows already has the header open and a, b and c visible for clicks.
    void SetUp() override
    {
        a = detailNode("a", &log, &dataA);
        b = detailNode("b", &log, &dataB);
        c = detailNode("c", &log, &dataC);
        c->setIsEditable(true);
        header = plainNode("Sources", {a, b, c});
        header->setNodeType(2);
        header->setCanSelect(false);
        header->setIsExpanded(true);
        group = plainNode("Group");
        group->setCanSelect(false);
        root = plainNode("", {header, group});
        controller.setContent(root);
    }

    // Selects node as the controller does, then starts a clean log.
    void selectFirst(const OutlineNodePtr &node)
    {
        // A failing ASSERT leaves only this helper, not the test that called it; the log then
        // stays uncleared and the test runs on.
        controller.selectNode(node);
        ASSERT_EQ(selectedTitles(), QStringList{node->title()});
        log.clear();
    }

    // visualRect is in viewport coordinates, so the click goes to the viewport and not to the
    // view. The row must not lie under a collapsed parent, where its rectangle is empty.
    void clickRow(const OutlineNodePtr &node, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, view.visualRect(row(node)).center());
    }

    // The widget the Tab key reaches after widget.
    static QWidget *nextTabStop(QWidget *widget)
    {
        // The focus chain is a ring, so the walk ends when it comes back to the start.
        for (QWidget *next = widget->nextInFocusChain(); next && next != widget;
             next = next->nextInFocusChain()) {
            // The widget's own descendants are passed over as parts of it. Visibility is not
            // looked at, so this also works in a window that is never shown.
            if ((next->focusPolicy() & Qt::TabFocus) && !widget->isAncestorOf(next))
                return next;
        }
        return nullptr;
    }

    // detailNode fills these, and tests use them to steer one node's answers, for example with
    // veto or renameAnswers.
    std::shared_ptr<DetailData> dataA, dataB, dataC;
    OutlineNodePtr a, b, c, header, group, root;
};

} // namespace

TEST_F(OutlineControllerTest, RefusedEditsKeepTheSelectionForClicksKeysAndSelectNode)
{
    // Each move leads from a to b: the Down key does so because b is the row right below a.
    const std::vector<std::pair<const char *, std::function<void()>>> moves = {
        {"click", [this] { clickRow(b); }},
        {"Down key", [this] { QTest::keyClick(&view, Qt::Key_Down); }},
        {"selectNode", [this] { controller.selectNode(b); }},
    };
    for (const auto &[name, move] : moves) {
        SCOPED_TRACE(name);
        selectFirst(a);
        dataA->veto = true;
        move();
        EXPECT_EQ(selectedTitles(), QStringList{"a"});
        EXPECT_EQ(view.currentIndex(), row(a)) << "the keyboard cursor stays with the selection";
        EXPECT_EQ(shownDetail(), dataA->view());
        // The whole log is compared, so a refused move may ask only once and must reach neither b
        // nor the host.
        EXPECT_EQ(log, QStringList{"a store leaving refused"});

        // The same move is repeated without the veto, which shows that the refusal left nothing
        // behind that blocks a later change.
        dataA->veto = false;
        log.clear();
        move();
        EXPECT_EQ(selectedTitles(), QStringList{"b"});
        EXPECT_EQ(shownDetail(), dataB->view());
        EXPECT_EQ(controller.lastSelectedNode(), b);
        EXPECT_TRUE(log.contains("b view changed") && log.contains("host selection a>b"))
            << log.join(" | ").toStdString();
    }
}

TEST_F(OutlineControllerTest, SelectionChangesSwitchTheDetailOnceAndSeveralRowsTellTheHostOnce)
{
    selectFirst(a);
    clickRow(a);
    EXPECT_TRUE(log.isEmpty()) << "clicking the selected row asks and switches nothing";

    // An override view stays while the selection still reaches the data object and the host.
    QLabel overrideView("override");
    controller.switchToOverrideView(&overrideView);
    log.clear();
    clickRow(b);
    EXPECT_EQ(shownDetail(), &overrideView);
    // The order matters: a stores its edits before b is touched, and the host hears last, when the
    // change is complete.
    EXPECT_EQ(log, (QStringList{"a store leaving", "b view changed", "b controls", "host selection a>b"}));
    controller.switchToDataView();
    EXPECT_EQ(shownDetail(), dataB->view());
    EXPECT_FALSE(controller.overrideView());

    // Several rows: the host hears once, with all of them, and no node is the last one.
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    log.clear();
    // Shift extends the selection from the current row b down to c.
    clickRow(c, Qt::ShiftModifier);
    EXPECT_EQ(selectedTitles(), (QStringList{"b", "c"}));
    EXPECT_EQ(log, (QStringList{"b store leaving", "b view", "host multiple b,c"}));
    EXPECT_FALSE(controller.lastSelectedNode());

    // A's view, swapped out twice, is still the one shown when a is selected again.
    QPointer<QWidget> viewOfA = dataA->view();
    // Runs the deletions that deleteLater has queued. Had swapping out a's view scheduled it for
    // deletion, the view would be gone now and the QPointer null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    clickRow(a);
    ASSERT_TRUE(viewOfA);
    EXPECT_EQ(shownDetail(), viewOfA.data());
}

TEST_F(OutlineControllerTest, GroupRowsAndRowHeights)
{
    struct Case {
        const char *name;
        bool canSelect;
        qint32 nodeType;
        bool groupRow;
        int height;
    };
    // A group row needs both conditions: it cannot be selected and its type is not 2. Type 2
    // without selection gives the 32 high header instead, and a selectable row of type 3 stays an
    // ordinary one of 18.
    const Case cases[] = {
        {"cannot select, type 3", false, 3, true, 18},
        {"cannot select, header", false, 2, false, 32},
        {"selectable, type 3", true, 3, false, 18},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        group->setCanSelect(each.canSelect);
        group->setNodeType(each.nodeType);
        controller.setContent(root);
        // QTreeView puts its layout off until later, so it is forced here; otherwise visualRect
        // could still give the height of the case before.
        view.doItemsLayout();
        EXPECT_EQ(controller.isGroupItem(row(group)), each.groupRow);
        EXPECT_EQ(controller.heightOfRowByItem(row(group)), each.height);
        EXPECT_EQ(view.visualRect(row(group)).height(), each.height);
    }
}

TEST_F(OutlineControllerTest, RenameRefusedKeepsTheEditorThenSucceedsAndRestoresAfter100ms)
{
    for (const bool hostCallbacks : {true, false}) {
        SCOPED_TRACE(hostCallbacks ? "host told" : "watch suspended");
        // The first pass leaves the node titled "d", and the callbacks set in it live on in the
        // controller's host, so both are put back before each pass.
        c->setTitle("c");
        controller.host().notifyStartRename = nullptr;
        controller.host().notifyEndRename = nullptr;
        if (hostCallbacks) {
            controller.host().notifyStartRename = [this](ZUNOOutlineViewDelegate &) { log << "host start"; };
            controller.host().notifyEndRename = [this](ZUNOOutlineViewDelegate &) { log << "host end"; };
        }
        // The editor can have the keyboard focus only in an active window, and hasFocus is checked
        // below.
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view, zuno::testing::scaledMsecs(std::chrono::seconds(5))));
        selectFirst(c);
        // The answers are used in order: the first Return is refused, the second accepted.
        dataC->renameAnswers = {false, true};

        controller.startRenameOfSelectedNode();
        ASSERT_TRUE(editor());
        EXPECT_TRUE(controller.isEditing());
        EXPECT_EQ(controller.prevRenameString(), "c");
        editor()->setText("d");
        QTest::keyClick(editor(), Qt::Key_Return);
        ASSERT_TRUE(editor()) << "a refused rename keeps the editor open";
        EXPECT_TRUE(editor()->hasFocus());
        EXPECT_EQ(c->title(), "c");
        // The count is back at 0 although the editor is still open, so a refused attempt leaves no
        // suspension behind.
        EXPECT_EQ(controller.stopMonitoringQty(), 0);

        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        // Nothing is typed again: the editor still holds "d", as the second "c rename d" in the
        // log shows.
        QTest::keyClick(editor(), Qt::Key_Return);
        // Qt deletes a closed editor later, from the event loop, and not within the key press, so
        // the test has to wait for it.
        EXPECT_TRUE(zuno::testing::waitUntil([this] { return editor() == nullptr; }));
        EXPECT_EQ(c->title(), "d");
        EXPECT_FALSE(controller.isEditing());
        EXPECT_EQ(controller.stopMonitoringQty(), 0);
        // Start and end come in pairs around each attempt, the refused one included, which makes
        // two pairs for two Returns.
        const QStringList tries = hostCallbacks ? QStringList{"host start", "c rename d", "host end",
                                                              "host start", "c rename d", "host end"}
                                                : QStringList{"c rename d", "c rename d"};
        QStringList renameLog = log.filter(QRegularExpression("rename|host (start|end)"));
        EXPECT_EQ(renameLog, tries);

        // 99 ms must do nothing and the next one brings the total to 100, which pins the delay to
        // the millisecond.
        clock.advance(99);
        EXPECT_EQ(resets.count(), 0);
        clock.advance(1);
        EXPECT_EQ(resets.count(), 1) << "the outline reloads 100 ms after the rename";
        EXPECT_EQ(selectedTitles(), QStringList{"d"});
    }
}

TEST_F(OutlineControllerTest, EditsStartOnlyOnEditableRowsAndNeverFromTab)
{
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t");
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, so it needs its own case beside Tab.
    QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier, QString(QChar(25)));
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    struct Case {
        const char *name;
        OutlineNodePtr node;
        const QEvent *event;
        bool edits;
    };
    // A missing event stands for an edit started by a call and not by a key. It is accepted for c
    // but not for a, so the node's editable flag decides there.
    const Case cases[] = {
        {"Tab", c, &tab, false},        {"back-tab", c, &backtab, false},    {"a key", c, &letter, true},
        {"no event", c, nullptr, true}, {"not editable", a, nullptr, false},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        // Ends the edit of the case before. The last case expects isEditing to be false right
        // after one that started an edit on the same controller.
        controller.restoreAfterEdit(nullptr);
        EXPECT_EQ(controller.shouldEditTableColumn(row(each.node), each.event), each.edits);
        EXPECT_EQ(controller.isEditing(), each.edits);
    }
}

TEST_F(OutlineControllerTest, RenamingASearchHitKeepsItsFolders)
{
    const SearchFolderItemPtr hit = ZUNOSearchFolderItem::create();
    hit->setFullPath("/tmp/ROOT/Library/Fonts/a.ttf");
    hit->setTitle("/Library/Fonts/a.ttf");
    hit->setIsEditable(true);
    auto data = std::make_shared<DetailData>("hit", &log);
    data->renameAnswers = {true};
    hit->setDataObject(data);
    header->addChild(hit);
    controller.selectNode(hit);

    ASSERT_TRUE(controller.shouldEditTableColumn(row(hit), nullptr));
    EXPECT_TRUE(controller.textShouldEndEditing("b.ttf"));
    // Only the last part of the title gives way to the typed text: "/Library/Fonts/" stays and
    // "a.ttf" becomes "b.ttf".
    EXPECT_EQ(hit->title(), "/Library/Fonts/b.ttf");

    // A node gone before the restore only reloads the outline.
    header->removeChild(hit);
    data.reset();
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // Watches the node without keeping it alive. Once the header and this test let go, expired
    // proves that the pending restore holds no owning reference either.
    const std::weak_ptr<ZUNOOutlineNode> gone = hit;
    const_cast<SearchFolderItemPtr &>(hit).reset();
    ASSERT_TRUE(gone.expired());
    // The restore is still due 100 ms after the rename and has to cope with its node being gone.
    clock.advance(100);
    EXPECT_EQ(resets.count(), 1);
}

TEST_F(OutlineControllerTest, SetContentRunsOnTheMainThreadAndKeepsTheSelection)
{
    selectFirst(b);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    controller.setContent(root);
    EXPECT_EQ(resets.count(), 1) << "at once on the main thread";
    EXPECT_EQ(selectedTitles(), QStringList{"b"}) << "the selection stays, by node";
    // Only the header's restored expansion selects the last node again (Sources is expanded).
    EXPECT_EQ(log.filter("host"), QStringList{"host selection b>b"});

    bool resetOnMainThread = false;
    QObject::connect(&model, &QAbstractItemModel::modelReset, &model,
                     [&] { resetOnMainThread = zuno::platform::RunLoop::isMainThread(); });
    const OutlineNodePtr other = plainNode("", {plainNode("x")});
    // Atomic because the main thread reads it while the worker runs; contentSetWhenReturned is
    // read only after join and can be a plain bool.
    std::atomic<bool> done = false;
    bool contentSetWhenReturned = false;
    std::thread worker([&] {
        controller.setContent(other);
        contentSetWhenReturned = model.content() == other;
        done = true;
    });
    // The wait must come before join: the worker is blocked in setContent until the main thread
    // does the work, so joining first would leave both waiting for each other.
    EXPECT_TRUE(zuno::testing::waitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(resetOnMainThread);
    EXPECT_TRUE(contentSetWhenReturned) << "the caller waits for the main thread";
    EXPECT_EQ(controller.rootNode(), other);
    EXPECT_EQ(shownDetail(), nullptr) << "nothing selected: the no-selection view (none)";
}

TEST_F(OutlineControllerTest, SelectingNodesExpandsTheirParentsAndGoesDepthFirst)
{
    const OutlineNodePtr deep1 = detailNode("deep1", &log);
    const OutlineNodePtr deep2 = detailNode("deep2", &log);
    const OutlineNodePtr inner = plainNode("inner", {deep1, deep2});
    const OutlineNodePtr outer = plainNode("outer", {inner});
    root->addChild(outer);
    controller.setContent(root);

    // Neither outer nor inner was marked expanded, so both must be opened by this call before the
    // two deep rows can be shown.
    controller.selectAndExpandNodes({deep1, deep2});
    EXPECT_TRUE(view.isExpanded(row(outer)) && view.isExpanded(row(inner)));
    EXPECT_EQ(selectedTitles(), (QStringList{"deep1", "deep2"}));

    // The header and the group row cannot be selected: the search goes down the header first.
    controller.selectNode(nullptr);
    // With the root ruled out as well, the search passes root and header and stops at a, the
    // header's first child. The group has no children, so a search from there finds nothing.
    root->setCanSelect(false);
    EXPECT_TRUE(controller.selectFirstSelectableNode(root));
    EXPECT_EQ(selectedTitles(), QStringList{"a"});
    EXPECT_FALSE(controller.selectFirstSelectableNode(group));
}

TEST_F(OutlineControllerTest, RefreshesStopOnRefusalAndNeverReenter)
{
    selectFirst(a);
    dataA->veto = true;
    EXPECT_FALSE(controller.refreshCurrentSelection());
    // The entry lacks "leaving": a refresh asks the node to store its edits while it stays
    // selected.
    EXPECT_EQ(log, QStringList{"a store refused"});

    dataA->veto = false;
    dataA->controls = controls;
    // Switched on beforehand, so that finding it off afterwards shows that the refresh cleared it.
    controls->setEnabled("other", true);
    int inner = 0;
    // Called from within the update of a's view. The count goes up before the nested call, so a
    // refresh that did enter again would show as 2 or more.
    dataA->duringUpdateView = [&] {
        ++inner;
        controller.refreshExternalControls();
    };
    log.clear();
    controller.refreshExternalControls();
    EXPECT_EQ(inner, 1) << "the refresh inside the refresh does nothing";
    EXPECT_EQ(log, (QStringList{"a store", "a view", "host selection a>a", "a controls"}));
    EXPECT_TRUE(controls->isEnabled("a"));
    EXPECT_FALSE(controls->isEnabled("other")) << "every control off before the node's own";
}

TEST_F(OutlineControllerTest, TabOrderRunsThroughTheDetailView)
{
    QWidget window;
    QLineEdit previous(&window), first(&window), last(&window), next(&window);
    // Qt can only link widgets of the same window in the tab order, so the outline joins the line
    // edits in theirs.
    view.setParent(&window);
    controller.setPrevTabControl(&previous);
    controller.setNextTabControl(&next);
    dataA->firstTab = &first;
    dataA->lastTab = &last;

    controller.selectNode(a);
    EXPECT_EQ(nextTabStop(&view), &first);
    EXPECT_EQ(nextTabStop(&last), &next);

    controller.selectNode(nullptr);
    controller.setupTabbing();
    EXPECT_EQ(nextTabStop(&view), &next) << "without a detail the next control follows the outline";
    // A widget deletes its children when it is destroyed, so the outline is taken out before
    // window goes away at the end of the test.
    view.setParent(nullptr);
}

TEST_F(OutlineControllerTest, ExpandingAFolderItemListsItAndSelectsTheLastNodeAgain)
{
    FileTree files;
    files.add({"pkg/one", "pkg/two"});
    const FolderItemPtr folder = ZUNOFolderItem::create();
    folder->setIsExpanded(false); // a new folder item is marked expanded and lists at once
    folder->updateWithPath(files.path("pkg"));
    root->addChild(folder);
    controller.setContent(root);
    selectFirst(b);

    // Still empty, so the listing found below must come from the expansion.
    ASSERT_TRUE(folder->children().isEmpty());
    view.expand(row(folder));
    EXPECT_EQ(childTitles(folder), files.listing("pkg"));
    EXPECT_TRUE(folder->isExpanded());
    EXPECT_EQ(selectedTitles(), QStringList{"b"});
    EXPECT_TRUE(log.contains("host selection b>b")) << log.join(" | ").toStdString();

    // The expansion comes back with the next reload, and the listing with it.
    controller.setContent(root);
    EXPECT_TRUE(view.isExpanded(row(folder)));
    EXPECT_EQ(model.rowCount(row(folder)), 2);
}

TEST_F(OutlineControllerTest, WatchSuspensionsNest)
{
    controller.stopFileSystemMonitoring();
    controller.stopFileSystemMonitoring();
    controller.restartFileSystemMonitoring();
    EXPECT_EQ(controller.stopMonitoringQty(), 1);
    controller.restartFileSystemMonitoring();
    controller.restartFileSystemMonitoring();
    // The count goes 2, 1, 0 and stays there. If it fell to -1, the next suspension would only
    // bring it to 0 and have no effect.
    EXPECT_EQ(controller.stopMonitoringQty(), 0) << "a resumption without a suspension stays at 0";
}
