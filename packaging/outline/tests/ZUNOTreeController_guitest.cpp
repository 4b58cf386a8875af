/*
 * Checks that the tree model keeps a real view in step with the nodes. The steps change nodes
 * directly, through a folder listing or through insertNode, then compare the rows the view holds
 * with those the nodes call for, mostly before any reload, so a missed or misplaced row signal
 * shows as a difference. Expanding a row in the view runs back into its node, which is how folders
 * get listed. The two icon tests stand apart from the model: they paint file icons into images and
 * compare pixels.
 */
#include "packaging/outline/ZUNOFolderItem.h"
#include "packaging/outline/ZUNOTreeController.h"
#include "packaging/outline/tests/OutlineTestKit.h"

#include <QAbstractItemModelTester>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace zuno::packaging;
using namespace zuno::packaging::outlinetest;

namespace {

// The model under Qt's model tester (any inconsistency aborts the program) and shown in a tree
// view that lists a folder item when its row is expanded, as the outline controller does.
class TreeControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.setModel(&model);
        view.resize(300, 800);
        view.show();
        QObject::connect(&view, &QTreeView::expanded, &view, [this](const QModelIndex &index) {
            if (const OutlineNodePtr node = model.nodeForIndex(index))
                node->outlineNodeDidExpand();
        });
    }

    // The rows the view holds, each indented by its depth.
    QStringList shownRows()
    {
        QStringList rows;
        // indexBelow goes through the rows in view order, children of an open row before its next
        // sibling. With a open above b this gives "a", " a1", "b".
        for (QModelIndex index = model.index(0, 0); index.isValid(); index = view.indexBelow(index)) {
            int depth = 0;
            for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
                ++depth;
            rows << QString(depth, u' ') + index.data().toString();
        }
        return rows;
    }

    // The rows the nodes call for, below the rows the view has expanded.
    QStringList rowsOf(const OutlineNodePtr &node, int depth = 0)
    {
        QStringList rows;
        for (const OutlineNodePtr &child : node->children()) {
            rows << QString(depth, u' ') + child->title();
            if (view.isExpanded(model.indexForNode(child)))
                rows << rowsOf(child, depth + 1);
        }
        return rows;
    }

    void expectViewMatchesNodes(const char *step)
    {
        const QStringList shown = shownRows();
        EXPECT_EQ(shown, rowsOf(model.content())) << step;
        // Two empty lists would match as well, so a view that lost everything is caught here.
        EXPECT_FALSE(shown.isEmpty()) << step;
    }

    void expand(const OutlineNodePtr &node)
    {
        const QModelIndex index = model.indexForNode(node);
        ASSERT_TRUE(index.isValid()) << node->title().toStdString();
        view.expand(index);
    }

    ZUNOTreeController model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    QTreeView view;
};

QImage rendered(const QIcon &icon, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; cleared ones make images comparable and leave alpha 0
    // where the icon paints nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, QRect(0, 0, side, side));
    return image;
}

} // namespace

TEST_F(TreeControllerTest, FolderItemsListedRefreshedAndSearchedWhileShown)
{
    FileTree tree;
    tree.add({"top/a", "top/b", "top/sub/x", "top/sub/y", "top/lib/z"});
    const OutlineNodePtr root = plainNode("");
    model.setContent(root);
    const FolderItemPtr top = ZUNOFolderItem::create();
    top->setTreeController(&model);
    root->addChild(top);

    // The children insert themselves through the controller as the folder is listed.
    top->updateWithPath(tree.path("top"));
    expand(top);
    EXPECT_EQ(childTitles(top), tree.listing("top"));
    expectViewMatchesNodes("listing through the controller");
    const FolderItemPtr sub = top->findChildWithFileName("sub");
    ASSERT_TRUE(sub);
    // No rows yet, but hasChildren is true: the view needs that to offer the row for expansion,
    // and expansion is what lists the folder.
    EXPECT_EQ(model.rowCount(model.indexForNode(sub)), 0);
    EXPECT_TRUE(model.hasChildren(model.indexForNode(sub))) << "a folder not listed yet shows its triangle";

    // Expanding a row lists the folder.
    expand(sub);
    EXPECT_EQ(childTitles(sub), tree.listing("top/sub"));
    expectViewMatchesNodes("listing on expansion");

    // A refresh detaches the controller, as the file-system watch does; the view hears of
    // every change before any reload.
    tree.add({"top/new", "top/sub/w"});
    tree.remove("top/a");
    tree.remove("top/sub/x");
    // Both levels have changed: top loses a and gains new, sub loses x and gains w. Both are open,
    // so the view has to follow on both.
    EXPECT_TRUE(top->refresh());
    EXPECT_EQ(top->treeController(), &model);
    expectViewMatchesNodes("refresh before the reload");
    model.setContent(root);
    // The reset closes the view's rows, so top is opened again; sub stays closed and both lists
    // leave its rows out.
    expand(top);
    expectViewMatchesNodes("after the reload");

    // Search hits are listed under a result node that is not their parent.
    const OutlineNodePtr results = plainNode("results");
    root->addChild(results);
    expand(results);
    top->searchFor("/lib", results);
    // The two entries with "/lib" in their paths are top/lib and top/lib/z; the test never
    // expanded lib, so no expansion had listed z.
    EXPECT_EQ(childTitles(results).size(), 2);
    expectViewMatchesNodes("search");
    model.setContent(root);
    const QModelIndex hit = model.indexForNode(results->children().last());
    EXPECT_EQ(hit.parent(), model.indexForNode(results)) << "found again after a reset";
    expand(results);
    top->removeTemporarilyLoadedNodes();
    results->removeChildren();
    expectViewMatchesNodes("search removed");
}

TEST_F(TreeControllerTest, NodeChangesReachTheView)
{
    const OutlineNodePtr a1 = plainNode("a1");
    const OutlineNodePtr a = plainNode("a", {a1, plainNode("a3")});
    const OutlineNodePtr b = plainNode("b", {plainNode("b1")});
    const OutlineNodePtr c = plainNode("c");
    const OutlineNodePtr root = plainNode("", {a, b, c});
    model.setContent(root);
    view.expandAll();
    expectViewMatchesNodes("shown");

    a->insertChildSorted(plainNode("a2"));
    EXPECT_EQ(childTitles(a), QStringList({"a1", "a2", "a3"}));
    expectViewMatchesNodes("sorted insertion");

    // Both are called on root for nodes one level further down, b1 under b and a1 under a, so
    // removal has to search below the direct children.
    EXPECT_TRUE(root->removeChildWithTitle("b1"));
    EXPECT_TRUE(root->removeChild(a1));
    expectViewMatchesNodes("removals");

    // A subtree inserted through the controller at its index path, with its children; the
    // path's last index is held to the child count, and a node that is there stays put.
    const OutlineNodePtr inserted = plainNode("n", {plainNode("n1"), plainNode("n2")});
    // Setting the parent does not add the node to root's children; the notification below does, at
    // row 1 between a and b.
    inserted->setParent(root);
    inserted->setIndexPath({1});
    inserted->setTreeController(&model);
    QSignalSpy rowsInserted(&model, &QAbstractItemModel::rowsInserted);
    inserted->notifyTreeControllerOfNewNode();
    // One signal, for n alone: its children come with it and are not announced. The invalid parent
    // index checked next stands for the top level.
    ASSERT_EQ(rowsInserted.size(), 1);
    EXPECT_FALSE(rowsInserted.at(0).at(0).value<QModelIndex>().isValid());
    EXPECT_EQ(rowsInserted.at(0).at(1).toInt(), 1);
    EXPECT_EQ(root->children().at(1), inserted);
    model.insertNode(inserted, {0});
    EXPECT_EQ(root->children().at(1), inserted);
    const OutlineNodePtr last = plainNode("z");
    last->setParent(a);
    // The 0 leads to a, which holds a2 and a3 by now, so 99 is cut to 2 and z goes last.
    model.insertNode(last, {0, 99});
    EXPECT_EQ(a->children().last(), last);
    expand(inserted);
    expectViewMatchesNodes("subtree inserted");

    a->removeChildren();
    root->setChildren({c, b, a});
    expectViewMatchesNodes("children removed and replaced");

    // An index whose node was removed answers none, though the node itself lives on.
    const QModelIndex stale = model.indexForNode(c);
    ASSERT_EQ(model.nodeForIndex(stale), c);
    EXPECT_EQ(model.data(stale).toString(), "c");
    // c had row 0, which b takes over now. The old index must not resolve to b, nor to c, which
    // the local pointer keeps alive.
    root->removeChild(c);
    EXPECT_FALSE(model.nodeForIndex(stale));
    EXPECT_FALSE(model.data(stale).isValid());
    EXPECT_FALSE(model.indexForNode(c).isValid());
    expectViewMatchesNodes("after the stale index");

    EXPECT_EQ(model.data(model.indexForNode(a), ZUNOTreeController::NodeRole).value<OutlineNodePtr>(), a);
    model.setContent(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    // Adding to a node outside the content must go through without upsetting the model; the tester
    // would abort on an inconsistency.
    a->addChild(plainNode("unseen"));
}

TEST(ZUNOFolderItemIcon, SymbolicLinkBadgeSitsInTheLowerLeftQuarter)
{
    FileTree tree;
    tree.add({"plain.txt", "target.txt"});
    tree.link("linked.txt", tree.path("target.txt"));
    const QIcon plain = ZUNOFolderItem::iconForFile(tree.path("plain.txt"));
    const QIcon linked = ZUNOFolderItem::iconForFile(tree.path("linked.txt"));
    ASSERT_FALSE(plain.isNull());
    ASSERT_FALSE(linked.isNull());
    for (const int side : {16, 32}) {
        const QImage before = rendered(plain, side);
        const QImage after = rendered(linked, side);
        int differing = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                // y grows downwards, so for side 16 the badge covers x 0 to 7 and y 8 to 15.
                const bool inBadge = x < side / 2 && y >= side / 2;
                if (!inBadge) {
                    ASSERT_EQ(after.pixel(x, y), before.pixel(x, y)) << side << " at " << x << "," << y;
                    continue;
                }
                EXPECT_EQ(qAlpha(after.pixel(x, y)), 255)
                    << "the badge is opaque: " << side << " at " << x << "," << y;
                // Counts one for each changed pixel. Opacity alone would not prove a badge, as the
                // plain icon may be opaque there too.
                differing += after.pixel(x, y) != before.pixel(x, y);
            }
        }
        EXPECT_GT(differing, 0) << side;
    }
}

TEST(ZUNOFolderItemIcon, GenericIconsWithoutAnIconTheme)
{
    const QString theme = QIcon::themeName();
    const QString fallback = QIcon::fallbackThemeName();
    const QStringList searchPaths = QIcon::themeSearchPaths();
    QTemporaryDir noThemes;
    QIcon::setThemeSearchPaths({noThemes.path()});
    QIcon::setThemeName("zuno-no-theme");
    QIcon::setFallbackThemeName("zuno-no-theme");

    FileTree tree;
    tree.add({"file.txt", "folder/"});
    const QIcon file = ZUNOFolderItem::iconForFile(tree.path("file.txt"));
    const QIcon folder = ZUNOFolderItem::iconForFile(tree.path("folder"));

    // Restored before the first ASSERT, which on failure would leave the test and carry the
    // missing theme into later ones.
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(theme);
    QIcon::setFallbackThemeName(fallback);
    ASSERT_FALSE(file.isNull());
    ASSERT_FALSE(folder.isNull());
    EXPECT_FALSE(file.pixmap(16).isNull());
    EXPECT_NE(rendered(file, 16), rendered(folder, 16));
}
