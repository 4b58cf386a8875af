#include "packaging/outline/ui/tests/OutlineUiTestKit.h"
#include "platform/RunLoop.h"
#include "platform/TrackedTask.h"
#include "platform/ZUNOException.h"
#include "testing/Wait.h"

#include <QDropEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QUrl>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

using namespace zuno::packaging;
using namespace zuno::packaging::outlinetest;
using zuno::platform::RunLoop;
using zuno::platform::TrackedTask;
using zuno::testing::waitUntil;

namespace {

// Each step of a file drop waits for a turn of the main thread's loop: on a loaded machine
// under a sanitizer, a drop of a few files takes seconds.
constexpr std::chrono::seconds kDropDeadline(60);

// A data object that takes the dropped files it is told to, and moves its node when asked.
class DropData : public ZUNOOutlineData {
public:
    explicit DropData(QStringList *log) : m_log(log) {}

    QStringList accepted;
    bool acceptsNoPath = true;
    bool veto = false;

    void updateViewWithData(const OutlineNodePtr &, bool) override {}
    bool updateDataFromView(const OutlineNodePtr &, bool) override { return !veto; }
    bool isValidDropFile(const QString &path) override
    {
        *m_log << "valid " + (path.isNull() ? QStringLiteral("(none)") : QFileInfo(path).fileName());
        return path.isNull() ? acceptsNoPath : accepted.contains(QFileInfo(path).fileName());
    }
    std::optional<bool> moveTo(const OutlineNodePtr &newParent) override
    {
        const OutlineNodePtr moving = node();
        *m_log << "moveTo " + moving->title() + ">" + newParent->title();
        moving->parent()->removeChild(moving);
        newParent->addChild(moving);
        return true;
    }

private:
    QStringList *m_log;
};

// The view's drag-move and drop handlers, called as a drag would (a synthetic event sent
// through the application goes only to the target of a real drag).
struct ViewHandlers : ZUNOOutlineView {
    using ZUNOOutlineView::dragMoveEvent;
    using ZUNOOutlineView::dropEvent;
};
Qt::DropAction dragMoveOn(ZUNOOutlineView &view, const QMimeData &data, const QPoint &at)
{
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    move.ignore();
    (view.*(&ViewHandlers::dragMoveEvent))(&move);
    return move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
}
bool dropOn(ZUNOOutlineView &view, const QMimeData &data, const QPoint &at)
{
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    (view.*(&ViewHandlers::dropEvent))(&drop);
    return drop.isAccepted();
}

// The drop data of the tests.
std::unique_ptr<QMimeData> internalRows()
{
    auto data = std::make_unique<QMimeData>();
    data->setData(ZUNOOutlineViewDelegate::InternalNodesType, QByteArray());
    return data;
}
std::unique_ptr<QMimeData> files(const QStringList &paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}
std::unique_ptr<QMimeData> webUrl()
{
    auto data = std::make_unique<QMimeData>();
    data->setData(ZUNOOutlineViewDelegate::WebUrlsWithTitlesType, "https://example.org/\nExample");
    data->setUrls({QUrl("https://example.org/")});
    return data;
}
std::unique_ptr<QMimeData> plainText()
{
    auto data = std::make_unique<QMimeData>();
    data->setText("text");
    return data;
}

// Root with a (droppable) and f (droppable, expanded, with the child f1); all with DropData.
class OutlineDropTest : public ::testing::Test, public OutlineFixture {
protected:
    void SetUp() override
    {
        a = dropNode("a");
        f1 = dropNode("f1");
        f = dropNode("f", {f1});
        f->setIsExpanded(true);
        root = plainNode("", {a, f});
        controller.setContent(root);
        controller.setAllowDropOnNoNode(false);
    }

    OutlineNodePtr dropNode(const QString &title, const OutlineNodeList &children = {})
    {
        OutlineNodePtr node = plainNode(title, children);
        node->setIsDropable(true);
        auto data = std::make_shared<DropData>(&log);
        node->setDataObject(data);
        datas[title] = data;
        return node;
    }

    // Sends a drag-move and a drop to the view at the middle of node's row (none: empty
    // space). A synthetic drop has no drag behind it: its source() is none, as for a drag
    // from another program.
    bool dropOnView(const QMimeData &data, const OutlineNodePtr &node)
    {
        const QPoint at = pointOn(node);
        dragMoveOn(view, data, at);
        return dropOn(view, data, at);
    }
    QPoint pointOn(const OutlineNodePtr &node) const
    {
        return node ? view.visualRect(row(node)).center() : QPoint(5, view.viewport()->height() - 5);
    }
    // A drop of this outline's own rows (the drag's source is the view).
    bool dropRows(const OutlineNodePtr &onto, QObject *source)
    {
        return controller.acceptDrop(internalRows().get(), source, onto ? row(onto) : QModelIndex(), -1);
    }

    QHash<QString, std::shared_ptr<DropData>> datas;
    OutlineNodePtr a, f, f1, root;
};

TEST_F(OutlineDropTest, DropPositions)
{
    const QRect rowA = view.visualRect(row(a));
    const QRect rowF1 = view.visualRect(row(f1));
    struct Case {
        const char *name;
        QPoint at;
        QModelIndex item;
        int childIndex;
    };
    const Case cases[] = {
        {"on a row", rowA.center(), row(a), -1},
        {"above a row", QPoint(rowF1.center().x(), rowF1.top() + 1), row(f), 0},
        {"below a row", QPoint(rowA.center().x(), rowA.bottom() - 1), QModelIndex(), 1},
        {"empty space", QPoint(5, view.viewport()->height() - 5), QModelIndex(), -1},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        const ZUNOOutlineView::DropPosition at = view.dropPosition(each.at);
        EXPECT_EQ(at.item, each.item);
        EXPECT_EQ(at.childIndex, each.childIndex);
    }
}

TEST_F(OutlineDropTest, ValidationOnRowsAndEmptySpace)
{
    const QStringList three{"/x/1", "/x/2", "/x/3"};
    struct Case {
        const char *name;
        std::function<void()> setUp;
        std::function<std::unique_ptr<QMimeData>()> data;
        bool ontoA; // else empty space
        Qt::DropAction expected;
        QStringList asked;
    };
    const Case cases[] = {
        {"drops off",
         [&] { controller.setAllowDragAndDrop(false); },
         [&] { return files(three); },
         true,
         Qt::IgnoreAction,
         {}},
        {"not droppable",
         [&] { a->setIsDropable(false); },
         [&] { return files(three); },
         true,
         Qt::IgnoreAction,
         {}},
        {"every file refused",
         [] {},
         [&] { return files(three); },
         true,
         Qt::IgnoreAction,
         {"valid 3", "valid 2", "valid 1"}},
        {"one of three taken",
         [&] { datas["a"]->accepted = {"2"}; },
         [&] { return files(three); },
         true,
         Qt::CopyAction,
         {"valid 3", "valid 2", "valid 1"}},
        {"no file names", [] {}, internalRows, true, Qt::MoveAction, {"valid (none)"}},
        {"no data object", [&] { a->setDataObject(nullptr); }, internalRows, true, Qt::IgnoreAction, {}},
        {"empty space, not allowed", [] {}, internalRows, false, Qt::IgnoreAction, {}},
        {"empty space, allowed",
         [&] { controller.setAllowDropOnNoNode(true); },
         [&] { return files(three); },
         false,
         Qt::CopyAction,
         {}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        SetUp();
        log.clear();
        each.setUp();
        const auto data = each.data();
        const OutlineNodePtr onto = each.ontoA ? a : nullptr;
        const QModelIndex item = onto ? row(onto) : QModelIndex();
        EXPECT_EQ(controller.validateDrop(data.get(), nullptr, item, -1), each.expected);
        EXPECT_EQ(log, each.asked);
        // The view asks the same through its drag-move handling.
        log.clear();
        EXPECT_EQ(dragMoveOn(view, *data, pointOn(onto)), each.expected) << "through the view";
        controller.setAllowDragAndDrop(true);
    }
}

TEST_F(OutlineDropTest, RefusedDropsLeaveNoDropInProgress)
{
    // An unknown type: refused, the parent expanded all the same.
    a->setIsExpanded(false);
    EXPECT_FALSE(controller.acceptDrop(plainText().get(), nullptr, row(a), -1));
    EXPECT_TRUE(a->isExpanded());
    EXPECT_FALSE(controller.dragAndDropContext());

    // The selected node keeps its edits: the file drop does not start.
    controller.selectNode(f1);
    datas["f1"]->veto = true;
    int begun = 0;
    controller.host().dropBegin = [&](const OutlineNodePtr &) { ++begun; };
    EXPECT_FALSE(controller.acceptDrop(files({"/x/1"}).get(), nullptr, row(a), -1));
    EXPECT_EQ(begun, 0);
    EXPECT_FALSE(controller.dragAndDropContext());

    // Web URLs and URLs are taken and do nothing.
    EXPECT_TRUE(controller.acceptDrop(webUrl().get(), nullptr, row(a), -1));
    auto url = std::make_unique<QMimeData>();
    url->setUrls({QUrl("https://example.org/a")});
    EXPECT_TRUE(controller.acceptDrop(url.get(), nullptr, QModelIndex(), -1));
    EXPECT_FALSE(controller.dragAndDropContext());
}

TEST_F(OutlineDropTest, InternalMovesSkipTheTargetAndItsAncestorsAndSelectTheMovedRows)
{
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    controller.writeItems({row(a), row(f)});
    EXPECT_TRUE(dropRows(f1, &view));
    EXPECT_EQ(log.value(0), "moveTo a>f1") << "f holds f1: it stays";
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(shape(root), "f[f1[a]]");
    EXPECT_EQ(selectedTitles(), QStringList{"a"}) << "the drop parent was expanded: a is shown";

    // Onto itself: nothing moves, the outline reloads.
    controller.selectNode(nullptr);
    log.clear();
    controller.writeItems({row(f1)});
    EXPECT_TRUE(dropRows(f1, &view));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(resets.size(), 2);

    // A shown row moved is selected.
    log.clear();
    controller.writeItems({row(f1)});
    controller.setAllowDropOnNoNode(true);
    EXPECT_TRUE(dropRows(nullptr, &view));
    EXPECT_EQ(log.value(0), "moveTo f1>");
    EXPECT_EQ(selectedTitles(), QStringList{"f1"});
}

TEST_F(OutlineDropTest, RowsFromAnotherOutlineOrAnEarlierDragAreNotMoved)
{
    ZUNOOutlineView otherView;
    controller.writeItems({row(a)});
    EXPECT_FALSE(dropRows(f1, &otherView)) << "another outline's rows: no known type";
    EXPECT_FALSE(dropOnView(*internalRows(), f1)) << "rows of another program";
    EXPECT_TRUE(log.filter("moveTo").isEmpty()) << log.join(" | ").toStdString();

    controller.dragEnded();
    EXPECT_TRUE(dropRows(f1, &view));
    EXPECT_TRUE(log.filter("moveTo").isEmpty()) << "the drag that ended took its rows along";
}

// File drops into a shown folder item "src" (with "src/sub/one") of a real folder tree.
class OutlineFileDropTest : public ::testing::Test, public OutlineFixture {
protected:
    void SetUp() override
    {
        tree.add({"src/sub/one", "drop/1", "drop/2", "drop/3"});
        src = ZUNOFolderItem::create(tree.path("src"));
        src->setIsDropable(true);
        src->setDataObject(std::make_shared<DropData>(&log));
        root = plainNode("", {src});
        controller.setContent(root);
        sub = std::dynamic_pointer_cast<ZUNOFolderItem>(src->children().value(0));
        ASSERT_TRUE(sub);
        view.expand(row(sub));
        ASSERT_EQ(childTitles(sub), QStringList{"one"});
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model, [this] {
            ++insertions;
            insertionsOnMain = insertionsOnMain && QThread::currentThread() == qApp->thread();
        });
        controller.host().dropBegin = [this](const OutlineNodePtr &parent) {
            log << "begin " + parent->title();
        };
        controller.host().dropEnd = [this](const OutlineNodePtr &parent) { log << "end " + parent->title(); };
    }

    // A folder item for path whose children are the given ones only.
    static FolderItemPtr folderItem(const QString &path, const OutlineNodeList &children = {})
    {
        FolderItemPtr item = ZUNOFolderItem::create();
        item->setIsExpanded(false);
        item->updateWithPath(path);
        item->removeChildren();
        item->insertChildrenAt(0, children);
        return item;
    }
    // The host's usual answer: the file copied into the drop parent's folder, as a node.
    static OutlineNodePtr copiedInto(const QString &path, const OutlineNodePtr &parent)
    {
        const auto folder = std::dynamic_pointer_cast<ZUNOFolderItem>(parent);
        const QString copy = folder->fullPath() + u'/' + QFileInfo(path).fileName();
        EXPECT_TRUE(QFile::copy(path, copy)) << copy.toStdString();
        return folderItem(copy);
    }
    // The host's factory: fn on the drop's thread, each call logged.
    void factory(std::function<OutlineNodePtr(const QString &path, const OutlineNodePtr &parent)> fn)
    {
        controller.host().newNodeForFileDrop = [this, fn](const QString &path, const OutlineNodePtr &parent) {
            {
                std::lock_guard lock(hostMutex);
                asked << QFileInfo(path).fileName() + " from " + parent->title();
                hostOnMain = hostOnMain || RunLoop::isMainThread();
            }
            return fn(path, parent);
        };
    }
    bool dropFiles(const QStringList &relative, const OutlineNodePtr &onto)
    {
        QStringList paths;
        for (const QString &each : relative)
            paths << tree.path(each);
        QSignalSpy finished(&controller, &ZUNOOutlineViewDelegate::fileDropFinished);
        if (!controller.acceptDrop(files(paths).get(), nullptr, row(onto), -1))
            return false;
        return waitUntil([&] { return finished.size() == 1; }, kDropDeadline);
    }

    FileTree tree;
    FolderItemPtr src, sub;
    OutlineNodePtr root;
    std::mutex hostMutex;
    QStringList asked;
    bool hostOnMain = false;
    int insertions = 0;
    bool insertionsOnMain = true;
};

TEST_F(OutlineFileDropTest, ThreeFilesAreAskedInReverseFromTheDropParentAndInsertedOnTheMainThread)
{
    factory(copiedInto);
    ASSERT_TRUE(dropFiles({"drop/1", "drop/2", "drop/3"}, src));
    EXPECT_EQ(asked, (QStringList{"3 from src", "2 from src", "1 from src"}));
    EXPECT_FALSE(hostOnMain) << "the host makes its nodes on the drop's thread";
    EXPECT_TRUE(insertionsOnMain);
    EXPECT_GE(insertions, 3);
    EXPECT_EQ(childTitles(src), (QStringList{"1", "2", "3", "sub"}));
    EXPECT_EQ(selectedTitles(), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(log.filter(QRegularExpression("^(begin|end) ")), (QStringList{"begin src", "end src"}));
    EXPECT_FALSE(controller.dragAndDropContext());
    EXPECT_EQ(controller.stopMonitoringQty(), 0) << "the watch is resumed";
}

TEST_F(OutlineFileDropTest, ChainsMergeIntoShownFoldersAndAnExistingNodeReReadsItsFolder)
{
    tree.add({"src/sub/new.txt"});
    // The host answers the chain sub > file from the drop parent src.
    std::mutex leafMutex;
    OutlineNodePtr leaf;
    factory([&](const QString &path, const OutlineNodePtr &) {
        const OutlineNodePtr made = folderItem(path);
        {
            std::lock_guard lock(leafMutex);
            leaf = made;
        }
        return OutlineNodePtr(folderItem(tree.path("src/sub"), {made}));
    });
    ASSERT_TRUE(dropFiles({"src/sub/new.txt"}, src));
    EXPECT_EQ(src->children().first(), sub) << "existing levels are reused";
    EXPECT_TRUE(sub->children().contains(leaf)) << "the new node shown inside the folder";
    EXPECT_EQ(childTitles(src), QStringList{"sub"});

    // The file's node exists already: the folder is read again.
    const OutlineNodeList before = sub->children();
    ASSERT_TRUE(dropFiles({"src/sub/one"}, src));
    EXPECT_EQ(childTitles(sub), tree.listing("src/sub"));
    for (const OutlineNodePtr &child : before)
        EXPECT_FALSE(sub->children().contains(child)) << "listed again: new nodes";
    EXPECT_TRUE(insertionsOnMain);
}

TEST_F(OutlineFileDropTest, SkippedFilesAndExceptionsStillEndTheDrop)
{
    factory([](const QString &path, const OutlineNodePtr &parent) -> OutlineNodePtr {
        if (path.endsWith("2"))
            return nullptr;
        return copiedInto(path, parent);
    });
    ASSERT_TRUE(dropFiles({"drop/1", "drop/2", "drop/3"}, src));
    EXPECT_EQ(childTitles(src), (QStringList{"1", "3", "sub"}));

    asked.clear();
    factory([](const QString &path, const OutlineNodePtr &parent) -> OutlineNodePtr {
        if (path.endsWith("2"))
            throw zuno::ZUNOException("NSInternalInconsistencyException", "no node for 2");
        return copiedInto(path, parent);
    });
    ::testing::internal::CaptureStderr();
    const bool ended = dropFiles({"drop/1", "drop/2", "drop/3"}, sub);
    const QString trace = QString::fromStdString(::testing::internal::GetCapturedStderr());
    ASSERT_TRUE(ended);
    EXPECT_TRUE(trace.contains("Exception caught during file based drop: ")) << trace.toStdString();
    EXPECT_EQ(asked, (QStringList{"3 from sub", "2 from sub"})) << "the loop ends at the exception";
    EXPECT_TRUE(log.contains("end sub"));
    EXPECT_FALSE(controller.dragAndDropContext());
    EXPECT_EQ(controller.stopMonitoringQty(), 0);
}

TEST_F(OutlineFileDropTest, ASecondDropWhileAFileDropRunsIsRefused)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> waiting{false};
    factory([&](const QString &path, const OutlineNodePtr &parent) -> OutlineNodePtr {
        waiting = true;
        released.wait();
        return copiedInto(path, parent);
    });
    QSignalSpy finished(&controller, &ZUNOOutlineViewDelegate::fileDropFinished);
    ASSERT_TRUE(controller.acceptDrop(files({tree.path("drop/1")}).get(), nullptr, row(src), -1));
    ASSERT_TRUE(waitUntil([&] { return waiting.load(); }, kDropDeadline));
    EXPECT_FALSE(controller.acceptDrop(files({tree.path("drop/2")}).get(), nullptr, row(src), -1));
    EXPECT_FALSE(controller.acceptDrop(plainText().get(), nullptr, row(src), -1));
    release.set_value();
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }, kDropDeadline));
    EXPECT_TRUE(dropFiles({"drop/2"}, src)) << "accepted once the first has ended";
}

TEST_F(OutlineFileDropTest, FiftyFilesWhileTheViewRepaints)
{
    QStringList names;
    for (int i = 0; i < 50; ++i)
        names << QStringLiteral("many/%1").arg(i, 2, 10, QLatin1Char('0'));
    tree.add(names);
    factory(copiedInto);
    QSignalSpy finished(&controller, &ZUNOOutlineViewDelegate::fileDropFinished);
    QStringList paths;
    for (const QString &each : names)
        paths << tree.path(each);
    ASSERT_TRUE(controller.acceptDrop(files(paths).get(), nullptr, row(src), -1));
    // Each file's insertion waits for a turn of this loop, which repaints the whole outline.
    ASSERT_TRUE(waitUntil(
        [&] {
            view.viewport()->repaint();
            return finished.size() == 1;
        },
        2 * kDropDeadline));
    EXPECT_EQ(src->children().size(), 51);
    EXPECT_TRUE(insertionsOnMain);
}

// An outline of its own over a folder item of tree's "src", whose controller a test may end
// during a drop.
class EndingOutline {
public:
    explicit EndingOutline(const QString &folder) : folder(ZUNOFolderItem::create(folder))
    {
        this->folder->setIsDropable(true);
        view.setModel(&model);
        controller->setTreeController(&model);
        controller->setOutlineView(&view);
        controller->setContent(plainNode("", {this->folder}));
    }
    bool dropFiles(const QStringList &paths)
    {
        return controller->acceptDrop(files(paths).get(), nullptr, model.indexForNode(folder), -1);
    }
    // The controller ends; what the trace said meanwhile.
    QString end()
    {
        ::testing::internal::CaptureStderr();
        controller.reset();
        return QString::fromStdString(::testing::internal::GetCapturedStderr());
    }

    FolderItemPtr folder;
    ZUNOTreeController model;
    ZUNOOutlineView view;
    std::unique_ptr<ZUNOOutlineViewDelegate> controller = std::make_unique<ZUNOOutlineViewDelegate>();
};

// The host's call for the first file lasts until the drop is cancelled. The controller's end
// cancels it: no further file is asked for, nothing reaches the tree or the host, and the end
// does not wait out the bound.
TEST_F(OutlineFileDropTest, EndingTheControllerCancelsADropBeforeItsNextFile)
{
    QStringList paths;
    for (int i = 0; i < 20; ++i) {
        const QString name = QStringLiteral("many/%1").arg(i, 2, 10, QLatin1Char('0'));
        tree.add({name});
        paths << tree.path(name);
    }
    std::atomic<int> asked{0};
    std::atomic<bool> sawCancel{false};
    EndingOutline outline(tree.path("src"));
    outline.controller->host().newNodeForFileDrop = [&](const QString &path, const OutlineNodePtr &parent) {
        if (asked++ == 0)
            sawCancel = waitUntil([] { return TrackedTask::currentIsCancelled(); }, kDropDeadline);
        return copiedInto(path, parent);
    };
    outline.controller->host().dropEnd = [this](const OutlineNodePtr &) { log << "end"; };
    ASSERT_TRUE(outline.dropFiles(paths));
    ASSERT_TRUE(waitUntil([&] { return asked.load() == 1; }, kDropDeadline));

    const QString trace = outline.end();
    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(asked.load(), 1) << "no file is asked for after the cancel";
    EXPECT_FALSE(trace.contains("left to end on its own")) << trace.toStdString();
    EXPECT_EQ(childTitles(outline.folder), QStringList{"sub"});
    EXPECT_TRUE(log.filter("end").isEmpty());
}

// A host call deaf to the cancel outlasts the bound (on the clock): the controller goes and
// says so. The drop's thread ends later on its own and reaches nothing of the controller's;
// its copy of the host's factory is released on the main thread.
TEST_F(OutlineFileDropTest, AHostCallPastTheBoundIsLeftToEndOnItsOwn)
{
    std::atomic<int> asked{0};
    EndingOutline outline(tree.path("src"));
    // Should the test end early, the broken promise lets the host's call go.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> factoryHeld = token;
    outline.controller->host().newNodeForFileDrop = [&asked, released, token](const QString &path,
                                                                              const OutlineNodePtr &) {
        ++asked;
        released.wait();
        return OutlineNodePtr(folderItem(path));
    };
    token.reset();
    ASSERT_TRUE(outline.dropFiles({tree.path("drop/1"), tree.path("drop/2")}));
    ASSERT_TRUE(waitUntil([&] { return asked.load() == 1; }, kDropDeadline));

    std::atomic<bool> gone{false};
    std::thread mover([&] {
        // The end's wait reads the clock at least every 50 ms: the clock moves on until the
        // controller has gone.
        waitUntil(
            [&] {
                clock.advance(ZUNOOutlineViewDelegate::FileDropEndWaitMs);
                return gone.load();
            },
            5 * kDropDeadline);
    });
    const QString trace = outline.end();
    gone = true;
    mover.join();
    EXPECT_TRUE(trace.contains("File drop still running after 5 s; left to end on its own"))
        << trace.toStdString();
    EXPECT_FALSE(factoryHeld.expired()) << "the drop's thread holds its own copy";

    release.set_value();
    EXPECT_TRUE(waitUntil([&] { return factoryHeld.expired(); }, kDropDeadline))
        << "released once the drop has ended";
    EXPECT_EQ(asked.load(), 1);
    EXPECT_EQ(childTitles(outline.folder), QStringList{"sub"});
}

} // namespace
