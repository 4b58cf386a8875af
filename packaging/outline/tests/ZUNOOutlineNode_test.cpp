/*
 * Checks the behaviour of plain outline nodes and of the base data object, on trees held in
 * memory. Most tests build a small tree, make one call on its root or on a node in it, and compare
 * the result as text: the shape of the tree, the index paths or a log. The logs are string lists
 * owned by the test and written to by recording nodes or data objects, which makes the order of a
 * walk visible. Parents own their children, while the links back to a parent or from a data object
 * to its node do not keep the node alive.
 */
#include "packaging/outline/ZUNOOutlineData.h"
#include "packaging/outline/ZUNOOutlineNode.h"
#include "packaging/outline/tests/OutlineTestKit.h"
#include "platform/ZUNOException.h"

#include <gtest/gtest.h>

using namespace zuno::packaging;
using namespace zuno::packaging::outlinetest;

namespace {

// A node that records its expansion calls by title into a shared log.
class ExpansionRecordingNode : public ZUNOOutlineNode {
public:
    // The log is only borrowed, so the list has to outlive every node that writes to it.
    ExpansionRecordingNode(CreationKey key, QStringList *log) : ZUNOOutlineNode(key), m_log(log) {}

    static OutlineNodePtr make(const QString &title, QStringList *log, const OutlineNodeList &children = {})
    {
        auto node = std::make_shared<ExpansionRecordingNode>(CreationKey(), log);
        node->setTitle(title);
        for (const OutlineNodePtr &child : children)
            node->addChild(child);
        return node;
    }

    void outlineNodeDidExpand() override
    {
        // Written before the base method runs, so the log shows the order in which nodes are
        // reached, whatever the base method does next.
        m_log->append(u'+' + title());
        ZUNOOutlineNode::outlineNodeDidExpand();
    }
    void outlineNodeDidCollapse() override
    {
        m_log->append(u'-' + title());
        ZUNOOutlineNode::outlineNodeDidCollapse();
    }

private:
    QStringList *m_log;
};

// Collects the index paths of all descendants in pre-order, each as text such as "(0,1)". The node
// itself is left out, so its own path has to be checked separately.
QStringList indexPathsBelow(const OutlineNodePtr &node)
{
    QStringList paths;
    for (const OutlineNodePtr &child : node->children()) {
        QStringList indexes;
        for (int index : child->indexPath())
            indexes << QString::number(index);
        paths << u'(' + indexes.join(u',') + u')';
        paths << indexPathsBelow(child);
    }
    return paths;
}

} // namespace

TEST(ZUNOOutlineNode, NewNodeDefaults)
{
    const OutlineNodePtr node = ZUNOOutlineNode::create();
    // A null QString compares equal to "", so the comparison alone would not tell an empty title
    // from a null one.
    EXPECT_FALSE(node->title().isNull());
    EXPECT_EQ(node->title(), "");
    EXPECT_FALSE(node->toolTip().isNull());
    EXPECT_EQ(node->toolTip(), "");
    EXPECT_EQ(node->nodeType(), 3);
    EXPECT_FALSE(node->isHeader());
    EXPECT_TRUE(node->canSelect());
    EXPECT_FALSE(node->isExpanded());
    EXPECT_FALSE(node->isEditable());
    EXPECT_FALSE(node->isDropable());
    EXPECT_TRUE(node->children().isEmpty());
    EXPECT_TRUE(node->isLeaf());
    EXPECT_EQ(node->lastIdx(), 0);
    EXPECT_EQ(node->indentation(), 0.0f);
    // A node has no index path until a numbering call gives it one.
    EXPECT_TRUE(node->indexPath().isEmpty());
    EXPECT_FALSE(node->parent());
    EXPECT_FALSE(node->dataObject());
    EXPECT_FALSE(node->treeController());
    EXPECT_TRUE(node->icon().isNull());
    // Whether a node is a header follows from its type: 2 is a header, the default 3 is not.
    node->setNodeType(2);
    EXPECT_TRUE(node->isHeader());
}

TEST(ZUNOOutlineNode, SortedInsertionByTitleKeepsArrivalOrderOfEqualTitles)
{
    struct Case {
        QStringList arrivals; // title and arrival number, "title#n"
        QString expected;
    };
    // In the first case Alpha goes before beta, and alpha, equal to Alpha when case is ignored,
    // goes behind it because it came later. The second case does the same with two groups: a, A, a
    // and then b, B.
    const Case cases[] = {
        {{"beta#1", "Alpha#2", "alpha#3"}, "Alpha#2 alpha#3 beta#1"},
        {{"b#1", "a#2", "A#3", "B#4", "a#5"}, "a#2 A#3 a#5 b#1 B#4"},
        {{"z#1"}, "z#1"},
    };
    for (const Case &c : cases) {
        const OutlineNodePtr parent = ZUNOOutlineNode::create();
        for (const QString &arrival : c.arrivals) {
            // The part before "#" is the title, so "beta#1" gives "beta".
            const OutlineNodePtr node = plainNode(arrival.section(u'#', 0, 0));
            // The whole text is kept as the tag, as titles alone could not tell "a#2" from "a#5"
            // in the result.
            node->setTag(arrival);
            parent->insertChildSorted(node);
            EXPECT_EQ(node->parent(), parent);
        }
        QStringList order;
        for (const OutlineNodePtr &child : parent->children())
            order << child->tag().toString();
        EXPECT_EQ(order.join(u' '), c.expected) << c.arrivals.join(u' ').toStdString();
    }
}

TEST(ZUNOOutlineNode, RemovalsTakeTheFirstMatchChildBeforeItsSubtree)
{
    // The tree: A[X Y[Z]] B[Z] T[T].
    struct Case {
        const char *name;
        std::function<bool(const OutlineNodePtr &root, const OutlineNodePtr &y)> remove;
        bool answer;
        QString remaining;
    };
    // Z occurs below Y and below B; the walk finishes A's subtree before it comes to B, so the one
    // below Y goes. T holds a child of the same title, and there the outer node is met first and
    // takes its child along.
    const Case cases[] = {
        {"title of a grandchild, an equal title elsewhere stays",
         [](auto &root, auto &) { return root->removeChildWithTitle("Z"); }, true, "A[X Y] B[Z] T[T]"},
        {"title of a child and of its own child: the child goes",
         [](auto &root, auto &) { return root->removeChildWithTitle("T"); }, true, "A[X Y[Z]] B[Z]"},
        {"identity, with its subtree", [](auto &root, auto &y) { return root->removeChild(y); }, true,
         "A[X] B[Z] T[T]"},
        {"identity of a node that is not there",
         [](auto &root, auto &) { return root->removeChild(plainNode("X")); }, false, "A[X Y[Z]] B[Z] T[T]"},
        {"equivalence", [](auto &root, auto &) { return root->removeEquivalentChild(plainNode("X")); }, true,
         "A[Y[Z]] B[Z] T[T]"},
        {"equivalence is case-sensitive",
         [](auto &root, auto &) { return root->removeEquivalentChild(plainNode("x")); }, false,
         "A[X Y[Z]] B[Z] T[T]"},
        {"title that is not there", [](auto &root, auto &) { return root->removeChildWithTitle("Q"); }, false,
         "A[X Y[Z]] B[Z] T[T]"},
    };
    for (const Case &c : cases) {
        // The tree is built anew for each case because a removal changes it. y is kept in a
        // variable since removal by identity needs the very node in the tree, not one that looks
        // the same.
        const OutlineNodePtr y = plainNode("Y", {plainNode("Z")});
        const OutlineNodePtr root =
            plainNode("", {plainNode("A", {plainNode("X"), y}), plainNode("B", {plainNode("Z")}),
                           plainNode("T", {plainNode("T")})});
        EXPECT_EQ(c.remove(root, y), c.answer) << c.name;
        EXPECT_EQ(shape(root), c.remaining) << c.name;
    }
}

TEST(ZUNOOutlineNode, RemoveChildrenEmptiesAndRestartsNumbering)
{
    const OutlineNodePtr root = plainNode("", {plainNode("a"), plainNode("b")});
    // Numbering two children takes the counter from 0 to 2; without this step the reset below
    // would have nothing to show.
    root->updateChildIndexPaths();
    EXPECT_EQ(root->lastIdx(), 2);
    root->removeChildren();
    EXPECT_TRUE(root->children().isEmpty());
    // With the counter back at 0, children added later are numbered from 0 again.
    EXPECT_EQ(root->lastIdx(), 0);
}

TEST(ZUNOOutlineNode, Lookups)
{
    // Two nodes carry the title Z, this one two levels below A and another directly below B, so
    // the lookups can show which comes first.
    const OutlineNodePtr z = plainNode("Z");
    const OutlineNodePtr a = plainNode("A", {plainNode("X"), plainNode("Y", {z})});
    const OutlineNodePtr b = plainNode("B", {plainNode("Z")});
    const OutlineNodePtr root = plainNode("root", {a, b});

    // The nodes searched for are fresh ones outside the tree, so a match here rests on equivalence
    // and not on identity.
    EXPECT_EQ(root->findEquivalentChild(plainNode("B")), b);
    EXPECT_FALSE(root->findEquivalentChild(plainNode("Z"))) << "direct children only";
    EXPECT_EQ(root->findEquivalentChildRecursive(plainNode("Z")), z) << "A's subtree before B";
    EXPECT_EQ(root->findParentOfChild(a), root);
    // The child at 1 is Y, the direct parent of Z, and not A, through which the search passes.
    EXPECT_EQ(root->findParentOfChild(z), a->children().at(1));
    EXPECT_FALSE(root->findParentOfChild(plainNode("Z"))) << "by identity";
    EXPECT_EQ(root->findParentOfEquivalentChild(plainNode("Z")), a->children().at(1));
    // A search by title includes the node it starts from; the recursive search for an equivalent
    // child, checked further down on a single leaf, does not.
    EXPECT_EQ(root->findNodeWithTitle("root"), root);
    EXPECT_EQ(root->findNodeWithTitle("Z"), z);
    EXPECT_FALSE(root->findNodeWithTitle("z"));
    EXPECT_FALSE(plainNode("leaf")->findEquivalentChildRecursive(plainNode("leaf")));

    // Equivalence: the same class and the same title.
    EXPECT_TRUE(plainNode("A")->isEquivalentTo(plainNode("A")));
    EXPECT_FALSE(plainNode("A")->isEquivalentTo(plainNode("a")));
    const FolderItemPtr item = ZUNOFolderItem::create();
    item->setTitle("A");
    // The titles match but the classes differ, since a folder item is a kind of node of its own.
    EXPECT_FALSE(plainNode("A")->isEquivalentTo(item));
    EXPECT_FALSE(plainNode("A")->isEquivalentTo(nullptr));
}

TEST(ZUNOOutlineNode, IndexPathNumbering)
{
    const OutlineNodePtr root =
        plainNode("", {plainNode("a", {plainNode("a0"), plainNode("a1")}), plainNode("b"), plainNode("c")});
    root->updateChildIndexPaths();
    EXPECT_EQ(indexPathsBelow(root).join(u' '), "(0) (0,0) (0,1) (1) (2)");
    // The counter holds the index the next child would get, so after 0, 1 and 2 it stands at 3.
    EXPECT_EQ(root->lastIdx(), 3);
    EXPECT_EQ(root->children().at(0)->lastIdx(), 2);

    // A root numbered under no parent has the path (0); its children get two indexes, which
    // removeFirstIndexPath shortens on every descendant.
    root->updateIndexPath(nullptr);
    EXPECT_EQ(root->indexPath(), QList<int>({0}));
    // Giving the root a path also renumbers everything below it: each path now starts with the
    // root's 0, so "(0,1)" becomes "(0,0,1)".
    EXPECT_EQ(indexPathsBelow(root).join(u' '), "(0,0) (0,0,0) (0,0,1) (0,1) (0,2)");
    root->removeFirstIndexPath();
    EXPECT_EQ(indexPathsBelow(root).join(u' '), "(0) (0,0) (0,1) (1) (2)");
    EXPECT_EQ(root->indexPath(), QList<int>({0})) << "the node itself keeps its path";

    const OutlineNodePtr parent = plainNode("p");
    parent->setIndexPath({4, 2});
    parent->setLastIdx(7);
    const OutlineNodePtr child = plainNode("c");
    // The child's path is the parent's path followed by the parent's counter, here 4, 2 and 7.
    // Handing out the 7 moves the counter to 8, so calling this twice for one child would use up
    // two indexes.
    child->updateIndexPath(parent);
    EXPECT_EQ(child->indexPath(), QList<int>({4, 2, 7}));
    EXPECT_EQ(parent->lastIdx(), 8);
}

TEST(ZUNOOutlineNode, RemoveFirstIndexPathOfAPath)
{
    // An empty path stays empty, so the method can be called on nodes that were never numbered.
    const std::pair<QList<int>, QList<int>> cases[] = {
        {{0, 3, 1}, {3, 1}},
        {{5}, {}},
        {{}, {}},
    };
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(ZUNOOutlineNode::removeFirstIndexPath(path), expected) << path.size();
}

TEST(ZUNOOutlineNode, Expansion)
{
    QStringList log;
    const OutlineNodePtr node = plainNode("n");
    // While the flag is set, expansion calls leave the state as it is; it has to be cleared again
    // before the node reacts.
    node->setNotifyingTreeController(true);
    node->outlineNodeDidExpand();
    EXPECT_FALSE(node->isExpanded()) << "no change while notifying the tree controller";
    node->setNotifyingTreeController(false);
    node->outlineNodeDidExpand();
    EXPECT_TRUE(node->isExpanded());
    node->outlineNodeDidCollapse();
    EXPECT_FALSE(node->isExpanded());

    // Ancestors are marked, the root among them; siblings and the node itself are not.
    const OutlineNodePtr target = plainNode("target");
    const OutlineNodePtr sibling = plainNode("sibling");
    const OutlineNodePtr middle = plainNode("middle", {target, sibling});
    const OutlineNodePtr other = plainNode("other");
    const OutlineNodePtr root = plainNode("root", {other, plainNode("top", {middle})});
    // The call is made on the node to be revealed and is handed the root. The marks go to root,
    // top and middle.
    target->expandParentNodes(root);
    QStringList expanded;
    // The nodes are gone through in a fixed order from the root down, so the joined text does not
    // depend on the order in which they were marked.
    for (const OutlineNodePtr &n : {root, other, root->children().at(1), middle, target, sibling}) {
        if (n->isExpanded())
            expanded << n->title();
    }
    EXPECT_EQ(expanded.join(u' '), "root top middle");

    // Expand-all and collapse-all walk this node and every descendant in pre-order.
    const OutlineNodePtr tree = ExpansionRecordingNode::make(
        "r", &log,
        {ExpansionRecordingNode::make("a", &log, {ExpansionRecordingNode::make("a1", &log)}),
         ExpansionRecordingNode::make("b", &log)});
    tree->expandAllChildren();
    EXPECT_EQ(log.join(u' '), "+r +a +a1 +b");
    EXPECT_TRUE(tree->children().at(0)->children().at(0)->isExpanded());
    // Emptied so that the second check sees only the collapse calls.
    log.clear();
    tree->collapseAllChildren();
    EXPECT_EQ(log.join(u' '), "-r -a -a1 -b");
    EXPECT_FALSE(tree->children().at(1)->isExpanded());
}

TEST(ZUNOOutlineNode, TitleChangesReachTheDataObjectsBeforeTheChildren)
{
    QStringList log;
    const OutlineNodePtr a1 = plainNode("a1");
    a1->setDataObject(std::make_shared<RecordingData>("a1", &log));
    const OutlineNodePtr a = plainNode("a", {a1});
    a->setDataObject(std::make_shared<RecordingData>("a", &log));
    // b1 has no data object, so the walk passes it without an entry in the log.
    const OutlineNodePtr b = plainNode("b", {plainNode("b1")});
    b->setDataObject(std::make_shared<RecordingData>("b", &log));
    const OutlineNodePtr parent = plainNode("P", {a, b});

    parent->changedFrom("old", "P");
    // Each entry names P, even the one for a1, whose own parent is a: the data objects are told
    // which node changed, not which node is directly above them.
    EXPECT_EQ(log, QStringList({"a parentNode P old>P", "a1 parentNode P old>P", "b parentNode P old>P"}));
}

TEST(ZUNOOutlineNode, FileSystemChangeWalk)
{
    struct Case {
        const char *name;
        // Set to true in every case, so that a walk which did reach this data object would stop
        // there and show up in the log.
        bool hiddenAnswers; // a data object below a child without one
        bool secondAnswers; // the data object of the second child
        bool thirdAnswers;  // the data object below the second child
        bool answer;
        QStringList asked;
    };
    // The walk stops at the first data object that answers yes. In the first case second declines
    // and below accepts, so last is not asked. In the second case second accepts at once, so below
    // is not asked either. In the third all three decline, and the answer is no.
    const Case cases[] = {
        {"a child without a data object hides its subtree; the second child's subtree answers",
         true,
         false,
         true,
         true,
         {"second fileSystemChange /p", "below fileSystemChange /p"}},
        {"the data object answers before the child is asked",
         true,
         true,
         true,
         true,
         {"second fileSystemChange /p"}},
        {"nobody handles it",
         true,
         false,
         false,
         false,
         {"second fileSystemChange /p", "below fileSystemChange /p", "last fileSystemChange /p"}},
    };
    for (const Case &c : cases) {
        QStringList log;
        // The log belongs to one round of the loop and is captured by reference, so the entries of
        // different cases cannot mix.
        auto dataNamed = [&](const char *name, bool answers) {
            auto data = std::make_shared<RecordingData>(name, &log);
            data->handlesFileSystemChange = answers;
            return data;
        };
        const OutlineNodePtr hidden = plainNode("hidden");
        hidden->setDataObject(dataNamed("hidden", c.hiddenAnswers));
        const OutlineNodePtr below = plainNode("below");
        below->setDataObject(dataNamed("below", c.thirdAnswers));
        const OutlineNodePtr second = plainNode("second", {below});
        second->setDataObject(dataNamed("second", c.secondAnswers));
        const OutlineNodePtr last = plainNode("last");
        // Declines in every case, so its entry in the log shows only that the walk went on this
        // far.
        last->setDataObject(dataNamed("last", false));
        // The node first has no data object, and hidden sits below it; this is what keeps hidden
        // from being asked.
        const OutlineNodePtr root = plainNode("", {plainNode("first", {hidden}), second, last});

        EXPECT_EQ(root->notifyAboutFileSystemChange("/p"), c.answer) << c.name;
        EXPECT_EQ(log, c.asked) << c.name;
    }
}

TEST(ZUNOOutlineNode, DataObjectFollowsTheLastNodeAndAnswersAsTheBase)
{
    const auto data = std::make_shared<ZUNOOutlineData>();
    EXPECT_FALSE(data->node());
    const OutlineNodePtr first = plainNode("first");
    const OutlineNodePtr second = plainNode("second");
    first->setDataObject(data);
    EXPECT_EQ(data->node(), first);
    // A data object knows one node, the last it was given to, while several nodes may hold the
    // same data object. The first node is not told that the link back now leads elsewhere.
    second->setDataObject(data);
    EXPECT_EQ(data->node(), second);
    EXPECT_EQ(first->dataObject(), data) << "still served by both";

    EXPECT_EQ(data->currentView(), nullptr);
    EXPECT_TRUE(data->updateDataFromView(second, true));
    EXPECT_EQ(data->rightClickMenu(second), nullptr);
    EXPECT_TRUE(data->variableMenuItems(second).isEmpty());
    EXPECT_EQ(data->firstTabControl(second), nullptr);
    EXPECT_EQ(data->lastTabControl(second), nullptr);
    EXPECT_TRUE(data->isValidDropFile(QString()));
    EXPECT_FALSE(data->notifyAboutFileSystemChange("/x", second));
    // The base gives no value here, which is distinct from answering false.
    EXPECT_EQ(data->rename(second, "new"), std::nullopt);
    EXPECT_EQ(data->moveTo(first), std::nullopt);
    EXPECT_EQ(data->performAction(nullptr), std::nullopt);
    // Written with try and catch so that the name and the reason can both be compared; reaching
    // the line after the call means nothing was thrown, which is reported as a failure.
    try {
        data->updateViewWithData(second, true);
        ADD_FAILURE() << "no exception";
    } catch (const zuno::ZUNOException &exception) {
        EXPECT_EQ(exception.name(), "updateViewWithData not implemented");
        EXPECT_EQ(exception.reason(), "updateViewWithData should be overriden by the child object");
    }
}

TEST(ZUNOOutlineNode, BackReferencesToNodesThatHaveGoneAnswerNone)
{
    OutlineNodePtr parent = plainNode("parent", {plainNode("child")});
    // The child and the data object are held separately, so both survive when the parent goes.
    const OutlineNodePtr child = parent->children().first();
    const auto data = std::make_shared<ZUNOOutlineData>();
    parent->setDataObject(data);
    // This was the only owning reference to the parent. If the child or the data object owned it
    // as well, it would live on and both checks below would fail.
    parent.reset();
    EXPECT_FALSE(child->parent());
    EXPECT_FALSE(data->node());
}
