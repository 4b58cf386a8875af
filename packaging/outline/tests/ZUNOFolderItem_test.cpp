/*
 * Runs ZUNOFolderItem against small trees built on disk and against items put together by hand.
 * The disk tests start with an item given a path, which lists its folder, and then drive it
 * further by expansion, refresh, tracing or search, comparing the outcome with what the tree
 * helper lists. The rename and move tests touch no disk: they set paths directly and check how a
 * change at the top is carried down to the items and data objects below. Each test builds its own
 * tree and items, so no state passes from one test to the next.
 */
#include "core/ZUNOFileManager.h"
#include "packaging/outline/ZUNOFolderItem.h"
#include "packaging/outline/ZUNOSearchFolderItem.h"
#include "packaging/outline/tests/OutlineTestKit.h"

#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

using namespace zuno::packaging;
using namespace zuno::packaging::outlinetest;

namespace {

// A file manager that counts the listings of each folder.
class ListingCountingManager : public zuno::core::ZUNOFileManager {
public:
    std::optional<QStringList> contentsOfDirectoryAtPath(const QString &path) override
    {
        // Counted before the call, so a listing that fails is counted too. The key is the path
        // exactly as handed in: "/x" and "/x/" have separate counters, so a check has to ask with
        // the form the item uses, with a trailing "/" for a folder.
        ++listings[path];
        return ZUNOFileManager::contentsOfDirectoryAtPath(path);
    }
    QHash<QString, int> listings;
};

// Answers null for a null node, for a node that is no folder item and for a name that is not among
// the children, so callers assert the result before using it.
FolderItemPtr childNamed(const OutlineNodePtr &node, const QString &fileName)
{
    const FolderItemPtr item = std::dynamic_pointer_cast<ZUNOFolderItem>(node);
    return item ? item->findChildWithFileName(fileName) : nullptr;
}

// Turns names as they are on disk into titles, for example "a:b" into "a/b". The list is taken by
// value, so the caller's copy keeps the names.
QStringList shownAsTitles(QStringList names)
{
    for (QString &name : names)
        name.replace(u':', u'/');
    return names;
}

// A folder item made by hand: path, title (also its file name) and tool tip.
FolderItemPtr folderItemAt(const QString &path, const QString &title, const OutlineNodeList &children = {})
{
    // Nothing is listed here, so the path need not exist.
    const FolderItemPtr item = ZUNOFolderItem::create();
    item->setFileName(title);
    item->setFullPath(path);
    item->setToolTip(path);
    item->setTitle(title);
    // The trailing "/" decides the kind: "/w/c/" becomes a folder, "/w/c/d" does not.
    item->setIsDirectory(path.endsWith(u'/'));
    // The children are set as a whole because addChild has no effect on a folder item that was
    // never listed.
    item->setChildren(children);
    return item;
}

} // namespace

TEST(ZUNOFolderItem, ListingFollowsTheFileSystemOrderAndWaitsForExpansion)
{
    FileTree tree;
    // A trailing "/" makes an entry a folder, as with "top/sub/two/". "target" lies outside "top",
    // so its contents can only turn up through the link.
    tree.add({"top/file", "top/a:b", "top/.hidden", "top/sub/one", "top/sub/two/", "target/inside"});
    tree.link("top/linked", tree.path("target"));
    const auto manager = std::make_shared<ListingCountingManager>();
    int created = 0;
    const FolderItemPtr top = ZUNOFolderItem::create();
    EXPECT_TRUE(top->isExpanded()) << "a new folder item is expanded";
    // The manager and the callback have to be in place before updateWithPath, because that call
    // already lists the folder; set later, they would miss the first listing.
    top->setFileManager(manager);
    top->setNodeCreated([&](const OutlineNodePtr &) { ++created; });
    top->updateWithPath(tree.path("top"));

    // The path went in without a trailing "/"; the item adds it because the path is a folder.
    EXPECT_EQ(top->fullPath(), tree.path("top/"));
    EXPECT_EQ(top->title(), "top");
    EXPECT_TRUE(top->initialized());
    EXPECT_TRUE(top->childrenHaveLoaded());
    EXPECT_EQ(childTitles(top), shownAsTitles(tree.listing("top")));
    // The five are file, a:b, .hidden, sub and linked; the hidden file counts, and what lies in
    // sub does not yet.
    EXPECT_EQ(created, 5) << "nodeCreated once per child made";

    const FolderItemPtr colon = childNamed(top, "a:b");
    ASSERT_TRUE(colon);
    // Only the title shows the colon as a slash; the path keeps the name as it is on disk.
    EXPECT_EQ(colon->title(), "a/b");
    EXPECT_EQ(colon->fullPath(), tree.path("top/a:b"));
    EXPECT_EQ(colon->toolTip(), colon->fullPath());
    EXPECT_TRUE(colon->isLeaf());

    // A symbolic link to a folder is a leaf and is never listed through.
    const FolderItemPtr linked = childNamed(top, "linked");
    ASSERT_TRUE(linked);
    EXPECT_FALSE(linked->isDirectory());
    EXPECT_TRUE(linked->isLeaf());
    EXPECT_EQ(linked->fullPath(), tree.path("top/linked"));
    linked->outlineNodeDidExpand();
    linked->refreshNode();
    EXPECT_TRUE(linked->children().isEmpty());
    // A listing through the link could be asked for under the target's path or the link's own
    // path, so both counters are added. Counters never go below 0, so a sum of 0 means neither was
    // used.
    EXPECT_EQ(manager->listings.value(tree.path("target/")) + manager->listings.value(linked->fullPath()), 0);

    // A sub-folder waits until it is expanded, then is listed once.
    const FolderItemPtr sub = childNamed(top, "sub");
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->fullPath(), tree.path("top/sub/"));
    EXPECT_FALSE(sub->isLeaf());
    // Being initialized and having loaded children are separate states: an unexpanded sub-folder
    // has the first without the second.
    EXPECT_TRUE(sub->initialized());
    EXPECT_FALSE(sub->childrenHaveLoaded());
    EXPECT_TRUE(sub->children().isEmpty());
    sub->outlineNodeDidExpand();
    // The second expansion finds the children loaded and must not list again, which the counter of
    // 1 below confirms.
    sub->outlineNodeDidExpand();
    EXPECT_EQ(childTitles(sub), tree.listing("top/sub"));
    EXPECT_EQ(manager->listings.value(sub->fullPath()), 1);
    // The five from the first listing plus one and two from sub. The callback was set on the top
    // item only, so this also shows that it reaches nodes made further down.
    EXPECT_EQ(created, 7);
    EXPECT_EQ(sub->children().at(0)->indexPath().size(), 3) << "below the top item's (0) and sub's row";

    // Told to expand children on load, the top item lists the whole tree at once.
    const FolderItemPtr whole = ZUNOFolderItem::create();
    // Set before updateWithPath, since the flag has to be known while the listing makes the
    // children.
    whole->setExpandChildrenOnLoad(true);
    whole->updateWithPath(tree.path("top"));
    const FolderItemPtr wholeSub = childNamed(whole, "sub");
    ASSERT_TRUE(wholeSub);
    EXPECT_TRUE(wholeSub->isExpanded());
    EXPECT_TRUE(wholeSub->expandChildrenOnLoad());
    // The folder two is empty, so only the loaded flag can show that the descent reached it.
    EXPECT_TRUE(childNamed(wholeSub, "two")->childrenHaveLoaded());
    EXPECT_EQ(childTitles(wholeSub), tree.listing("top/sub"));

    // A folder whose listing fails (gone before it was expanded) is empty and counts as loaded.
    tree.add({"top/later/"});
    // The item is made while the sub-folder still exists, so it gets a child whose folder then
    // disappears before its own first listing.
    const FolderItemPtr late = ZUNOFolderItem::create(tree.path("top"));
    const FolderItemPtr lateSub = childNamed(late, "later");
    ASSERT_TRUE(lateSub);
    tree.remove("top/later");
    lateSub->outlineNodeDidExpand();
    EXPECT_TRUE(lateSub->children().isEmpty());
    // Because a failed listing counts as loaded, the empty list of children is a final state and
    // not one still waiting for expansion.
    EXPECT_TRUE(lateSub->childrenHaveLoaded());
}

TEST(ZUNOFolderItem, RefreshKeepsALoadedFolderInStepWithTheDisk)
{
    FileTree tree;
    tree.add({"top/keep", "top/gone", "top/sub/x"});
    const auto manager = std::make_shared<ListingCountingManager>();
    const FolderItemPtr top = ZUNOFolderItem::create();
    top->setFileManager(manager);
    top->updateWithPath(tree.path("top"));
    QStringList log;
    // The data objects go to the children present now: keep, gone and sub. A child made by a later
    // refresh has none and leaves no trace in the log.
    for (const OutlineNodePtr &child : top->children())
        child->setDataObject(std::make_shared<RecordingData>(child->title(), &log));

    EXPECT_FALSE(top->refreshNode()) << "nothing changed";
    tree.add({"top/new"});
    tree.remove("top/gone");
    // Drops whatever the first refresh logged, so that the count below covers the second refresh
    // alone.
    log.clear();
    EXPECT_TRUE(top->refreshNode());
    // The disk may list "new" anywhere, while a refresh leaves known children in place and appends
    // new ones. The expected list therefore takes "new" out and puts it back at the end.
    QStringList expected = tree.listing("top");
    expected.removeAll("new");
    expected << "new";
    EXPECT_EQ(childTitles(top), expected) << "the new child at the end";
    // Two and not three: keep and sub are asked, while gone was removed with its file.
    EXPECT_EQ(log.size(), 2) << "the data objects of the children that were there, last first";
    EXPECT_TRUE(log.last().startsWith(childTitles(top).first() + " fileSystemChange "));

    // A folder that was never listed ignores refreshes.
    const FolderItemPtr sub = childNamed(top, "sub");
    // The count is taken beforehand and compared afterwards, so the check holds whatever was
    // listed earlier.
    const int listings = manager->listings.value(sub->fullPath());
    EXPECT_FALSE(sub->refreshNode());
    EXPECT_FALSE(sub->refresh());
    EXPECT_EQ(manager->listings.value(sub->fullPath()), listings);
    EXPECT_TRUE(sub->children().isEmpty());

    // Its own path in another case or without the trailing "/" re-reads it; another path asks
    // only the children's data objects.
    tree.add({"top/second"});
    EXPECT_TRUE(top->notifyAboutFileSystemChange(top->fullPath().toUpper()));
    tree.add({"top/third"});
    EXPECT_TRUE(top->notifyAboutFileSystemChange(top->fullPath().chopped(1)));
    // Both files were found although the first notice came with an upper-cased path, and each was
    // appended in the order of its refresh.
    EXPECT_EQ(childTitles(top).mid(childTitles(top).size() - 2), QStringList({"second", "third"}));
    EXPECT_FALSE(top->notifyAboutFileSystemChange(tree.path("elsewhere/")));

    // A whole subtree: refresh() reaches the listed sub-folder.
    sub->outlineNodeDidExpand();
    tree.add({"top/sub/y"});
    // The top folder itself has not changed since the last reading, so the answer of true comes
    // from the sub-folder, where y joins x.
    EXPECT_TRUE(top->refresh());
    EXPECT_EQ(childTitles(sub).size(), 2);

    // The folder gone: its listing fails and every child goes.
    tree.remove("top");
    EXPECT_TRUE(top->refreshNode());
    EXPECT_TRUE(top->children().isEmpty());
    EXPECT_FALSE(top->exists());
}

TEST(ZUNOFolderItem, StructureOverridesWaitForTheListing)
{
    FileTree tree;
    tree.add({"top/a", "top/c"});
    // An item without a path has never been listed, so both ways of adding a child leave it empty.
    const FolderItemPtr unlisted = ZUNOFolderItem::create();
    unlisted->addChild(plainNode("x"));
    unlisted->insertChildSorted(plainNode("y"));
    EXPECT_TRUE(unlisted->children().isEmpty());

    const FolderItemPtr top = ZUNOFolderItem::create(tree.path("top"));
    // The count comes from the listing and is not written as a number, as the checks below only
    // concern the difference each call makes.
    const int count = int(top->children().size());
    top->addChild(folderItemAt(tree.path("top/A"), "A")); // the same file name as "a"
    EXPECT_EQ(top->children().size(), count);
    const FolderItemPtr b = ZUNOFolderItem::create();
    b->setFileName("b");
    b->setTitle("b");
    top->insertChildSorted(b);
    EXPECT_EQ(top->children().size(), count + 1);
    // The disk may list a and c in either order, so only the place directly before c is checked.
    EXPECT_EQ(top->children().indexOf(b), childTitles(top).indexOf("c") - 1);

    // Equivalence: the same last title component and the same full path.
    EXPECT_TRUE(folderItemAt("/w/c/", "x/c")->isEquivalentTo(folderItemAt("/w/c/", "c")));
    // Equal titles are not enough: the paths differ in "/w/" and "/v/".
    EXPECT_FALSE(folderItemAt("/w/c/", "c")->isEquivalentTo(folderItemAt("/v/c/", "c")));
    EXPECT_FALSE(folderItemAt("/w/c/", "c")->isEquivalentTo(plainNode("c")));
    // The argument here is a full path, matched without regard to case or a trailing "/", so
    // "TOP/A/" finds the file "a".
    EXPECT_EQ(top->findChildWithFileNameRecursive(tree.path("TOP/A/")), childNamed(top, "a"));
}

TEST(ZUNOFolderItem, ExpandParentNodesListsTheWayDown)
{
    FileTree tree;
    tree.add({"top/sub/deeper/file"});
    const FolderItemPtr top = ZUNOFolderItem::create(tree.path("top"));
    // This item stands apart from the tree under top and has no parent there. Only its path tells
    // which folders have to be opened on the way.
    const FolderItemPtr target = ZUNOFolderItem::create(tree.path("top/sub/deeper/file"));
    target->expandParentNodes(top);
    const FolderItemPtr sub = childNamed(top, "sub");
    ASSERT_TRUE(sub);
    EXPECT_TRUE(sub->isExpanded());
    const FolderItemPtr deeper = childNamed(sub, "deeper");
    ASSERT_TRUE(deeper);
    // At the start only top was listed. The call had to list sub to find deeper, and deeper to
    // find the file.
    EXPECT_TRUE(deeper->childrenHaveLoaded());
    EXPECT_TRUE(childNamed(deeper, "file"));
    // A root of another kind has no folders to list; the call just has to return without failing.
    target->expandParentNodes(plainNode("not a folder item"));
}

TEST(ZUNOFolderItem, Trace)
{
    FileTree tree;
    tree.add({"base/a/b/file", "base/a/b/other", "base/a/c"});
    struct Case {
        const char *name;
        QString base;
        QString full;
        bool answer;
        // The expected tree as text: brackets hold the children of the node before them, and
        // spaces part siblings.
        QString shape;
    };
    // A trace holds only the nodes on the way: from "base" to "base/a/b/file" it gives a, in it b,
    // in it file, while other and c are left out. When the way ends at a folder, that folder gets
    // its full listing, so "base/a/b" shows file and other. With base equal to the full path there
    // is no way to go and the base itself is listed.
    const Case cases[] = {
        {"base without a trailing slash", "base", "base/a/b/file", true, "a[b[file]]"},
        {"base with a trailing slash", "base/", "base/a/b/file", true, "a[b[file]]"},
        {"a folder at the end is listed", "base", "base/a/b", true,
         "a[b[" + tree.listing("base/a/b").join(u' ') + "]]"},
        {"base equal to the full path", "base/a", "base/a", true, tree.listing("base/a").join(u' ')},
        {"base not in the full path", "base/a/b", "elsewhere/x", false, ""},
        {"a missing base is no folder", "missing", "missing/x/y", false, ""},
    };
    for (const Case &c : cases) {
        const FolderItemPtr item = ZUNOFolderItem::create();
        EXPECT_EQ(item->updateAsTraceNodeWithBasePath(tree.path(c.base), tree.path(c.full)), c.answer)
            << c.name;
        // Checked for the failing cases too: a trace that answers no leaves the item without
        // children.
        EXPECT_EQ(shape(item), c.shape) << c.name;
        // The item counts as initialized whatever the answer was.
        EXPECT_TRUE(item->initialized()) << c.name;
    }

    // Traced below a base that does not exist: no, and the first traced child stays.
    const FolderItemPtr item = ZUNOFolderItem::create();
    EXPECT_FALSE(item->addTraceNodeChildrenWithBasePath(tree.path("missing/"), tree.path("missing/x/y")));
    EXPECT_EQ(shape(item), "x");
    EXPECT_TRUE(item->childrenHaveLoaded());
}

TEST(ZUNOFolderItem, SearchBelowRoot)
{
    FileTree tree;
    tree.add({"src/ROOT/Library/a.txt", "src/ROOT/Library/Sub/b.txt", "src/ROOT/usr/bin/liberty",
              "src/ROOT/etc/conf", "src/notes.txt"});
    // A link to an ancestor inside the searched tree: the search still ends.
    tree.link("src/ROOT/Library/up", tree.path("src"));
    int created = 0;
    const FolderItemPtr src = ZUNOFolderItem::create();
    // Every node made by a real listing gets a data object here, which lets the loop below check
    // that it ends up attached to the search hit.
    src->setNodeCreated([&](const OutlineNodePtr &child) {
        ++created;
        child->setDataObject(std::make_shared<ZUNOOutlineData>());
    });
    src->updateWithPath(tree.path("src"));
    // Nodes made before the search, to be subtracted later so that only those made by the search
    // are counted.
    const int listed = created;
    const OutlineNodePtr results = plainNode("results");

    // A text with a "/" cannot match the temporary folder's random name.
    src->searchFor("/LIB", results);

    // A set, because the order of the hits is not part of what is checked.
    QSet<QString> titles;
    for (const OutlineNodePtr &node : results->children()) {
        titles.insert(node->title());
        const SearchFolderItemPtr hit = std::dynamic_pointer_cast<ZUNOSearchFolderItem>(node);
        ASSERT_TRUE(hit) << node->title().toStdString();
        EXPECT_TRUE(hit->isLeaf());
        EXPECT_TRUE(hit->isEditable());
        EXPECT_FALSE(hit->isExpanded());
        ASSERT_TRUE(hit->originalFolderItem());
        EXPECT_FALSE(hit->originalFolderItem()->isTemporarilyLoaded()) << "a real copy stands behind the hit";
        ASSERT_TRUE(hit->dataObject());
        EXPECT_EQ(hit->dataObject()->node(), hit) << "the data object moves to the hit";
    }
    // Titles start after ROOT and folders end in "/". The text is matched against that path
    // without regard to case, so Sub/b.txt is a hit through its parent "/Library/" although its
    // own name lacks the text. The link counts as a leaf and is found but not followed.
    EXPECT_EQ(titles, QSet<QString>({"/Library/", "/Library/a.txt", "/Library/Sub/", "/Library/Sub/b.txt",
                                     "/Library/up", "/usr/bin/liberty"}));
    // The nodes listed only to walk the tree are not reported; with one copy per hit, the
    // difference equals the number of hits.
    EXPECT_EQ(created - listed, int(results->children().size())) << "nodeCreated for the copies only";

    // The search listings go; the folder listed for real stays.
    const FolderItemPtr root = childNamed(src, "ROOT");
    // ROOT was never expanded, so its children can only come from the search. They are marked as
    // temporary, separately from the flag for a real listing.
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->childrenHaveTemporarilyLoaded());
    EXPECT_FALSE(root->children().isEmpty());
    src->removeTemporarilyLoadedNodes();
    EXPECT_TRUE(root->children().isEmpty());
    EXPECT_FALSE(root->childrenHaveTemporarilyLoaded());
    EXPECT_FALSE(root->childrenHaveLoaded());
    // The children of src come from updateWithPath, so the cleanup must leave them as they were.
    EXPECT_EQ(childTitles(src), tree.listing("src"));
}

TEST(ZUNOFolderItem, RenameOfAnAncestorRewritesLeadingPaths)
{
    struct Case {
        const char *name;
        QString parentPath; // after the rename
        QString oldTitle;
        QString newTitle;
        QString childTitle;
        QString childPath;
        QString expectedPath;
    };
    // In the plain case the leading "/w/old/" of "/w/old/c/" becomes "/w/new/", which gives
    // "/w/new/c/". In the retried case "/new/" is not a whole segment of "/w/xnew/", but the bare
    // "new" is found in it, so "/w/xold/c/" still becomes "/w/xnew/c/". With "pkg" occurring
    // twice, only the first one, which belongs to the renamed folder, changes.
    const Case cases[] = {
        {"plain rename", "/w/new/", "old", "new", "c", "/w/old/c/", "/w/new/c/"},
        {"a slash in the new title is a colon on disk", "/w/a:b/", "old", "a/b", "c", "/w/old/c/",
         "/w/a:b/c/"},
        {"a child titled with a path keeps the slash", "/w/a/b/", "old", "a/b", "x/c", "/w/old/c/",
         "/w/a/b/c/"},
        {"retried with the plain values", "/w/xnew/", "old", "new", "c", "/w/xold/c/", "/w/xnew/c/"},
        {"a repeated segment keeps its later part", "/w/new/", "pkg", "new", "c", "/w/pkg/ROOT/a/pkg/c/",
         "/w/new/ROOT/a/pkg/c/"},
        {"not found: nothing changes", "/w/other/", "old", "new", "c", "/w/old/c/", "/w/old/c/"},
    };
    for (const Case &c : cases) {
        QStringList log;
        const FolderItemPtr grandchild = folderItemAt(c.childPath + "d", "d");
        grandchild->setDataObject(std::make_shared<RecordingData>("d", &log));
        const FolderItemPtr child = folderItemAt(c.childPath, c.childTitle, {grandchild});
        // The parent already has its new path and title, as changedFrom is called after the rename
        // and only brings the nodes below into line.
        const FolderItemPtr parent = folderItemAt(c.parentPath, c.newTitle, {child});

        ::testing::internal::CaptureStderr();
        // The message goes to stderr, which is captured around this single call. The capture has
        // to be ended in each round, because gtest allows only one at a time.
        parent->changedFrom(c.oldTitle, c.newTitle);
        const std::string traced = ::testing::internal::GetCapturedStderr();

        EXPECT_EQ(child->fullPath(), c.expectedPath) << c.name;
        EXPECT_EQ(child->toolTip(), c.expectedPath) << c.name;
        EXPECT_EQ(grandchild->fullPath(), c.expectedPath + "d") << c.name;
        const bool changed = c.expectedPath != c.childPath;
        // Both entries come from the grandchild's data object, the only one attached. When the
        // path cannot be matched it hears nothing.
        EXPECT_EQ(log.size(), changed ? 2 : 0) << c.name;
        // Compares two truth values, so it fails both when the message is absent though nothing
        // changed and when it appears though the paths were rewritten.
        EXPECT_EQ(traced.find("Unable to find replace string /new/ in parent node's path: /w/other/") !=
                      std::string::npos,
                  !changed)
            << c.name << ": " << traced;
    }

    // Under a parent that is no folder item the node's behaviour applies: no path changes.
    QStringList log;
    const FolderItemPtr child = folderItemAt("/w/old/c/", "c");
    child->setDataObject(std::make_shared<RecordingData>("c", &log));
    plainNode("new", {child})->changedFrom("old", "new");
    EXPECT_EQ(child->fullPath(), "/w/old/c/");
    EXPECT_EQ(log, QStringList({"c parentNode new old>new"}));
}

TEST(ZUNOFolderItem, MovesAndBasePathRenames)
{
    // A move: the full paths below, where the old path leads; tool tips and the item's own
    // path stay.
    const FolderItemPtr deep = folderItemAt("/w/a/c/d", "d");
    // Begins with the same letters "/w/a" but lies in another folder, so a plain text prefix is
    // not enough for a match.
    const FolderItemPtr lookalike = folderItemAt("/w/ab/e", "e");
    const FolderItemPtr moved = folderItemAt("/w/a/", "a", {folderItemAt("/w/a/c/", "c", {deep}), lookalike});
    moved->movedFrom("/w/a", "/w/b");
    EXPECT_EQ(std::static_pointer_cast<ZUNOFolderItem>(moved->children().at(0))->fullPath(), "/w/b/c/");
    EXPECT_EQ(moved->children().at(0)->toolTip(), "/w/a/c/");
    EXPECT_EQ(deep->fullPath(), "/w/b/c/d");
    EXPECT_EQ(lookalike->fullPath(), "/w/ab/e");
    EXPECT_EQ(moved->fullPath(), "/w/a/");

    // A base path renamed by the host: titles everywhere, tool tips and paths where it leads;
    // only the data objects that answer hear of it.
    QStringList log;
    // The old base path occurs twice in this path and also inside the title. In the path only the
    // leading one may change; in the title it changes wherever it stands.
    const FolderItemPtr below = folderItemAt("/base/old/c/base/old/d", "x/base/old");
    // A base data object gives no answer to the rename, so the log must hold only the entry of the
    // child above it.
    below->setDataObject(std::make_shared<ZUNOOutlineData>());
    const FolderItemPtr child = folderItemAt("/base/old/c/", "/base/old/c", {below});
    child->setDataObject(std::make_shared<RecordingData>("c", &log));
    const FolderItemPtr top = folderItemAt("/base/", "base", {child});
    top->renameChildBasePathsFrom("/base/old", "/base/new");
    EXPECT_EQ(child->title(), "/base/new/c");
    EXPECT_EQ(child->fullPath(), "/base/new/c/");
    EXPECT_EQ(child->toolTip(), "/base/new/c/");
    EXPECT_EQ(below->title(), "x/base/new");
    EXPECT_EQ(below->fullPath(), "/base/new/c/base/old/d");
    EXPECT_EQ(log, QStringList({"c parentRenamedFrom /base/old>/base/new"}));
}

TEST(ZUNOFolderItem, ClassOperations)
{
    // The cut falls at the first "/ROOT/", so "/a/ROOT/b/ROOT/c" keeps its second one. Both
    // slashes are needed: "/src/ROOTS/x" and "ROOT/x" stay as they are.
    const std::pair<QString, QString> strips[] = {
        {"/src/ROOT/Library/x", "/Library/x"}, {"/src/ROOT/", "/"},  {"/a/ROOT/b/ROOT/c", "/b/ROOT/c"},
        {"/src/ROOTS/x", "/src/ROOTS/x"},      {"ROOT/x", "ROOT/x"}, {"", ""},
    };
    for (const auto &[path, expected] : strips)
        EXPECT_EQ(ZUNOFolderItem::stripRootFromFileName(path), expected) << path.toStdString();

    struct Divergence {
        QString first;
        QString second;
        int position;
    };
    // The answer is -1 for equal paths and also when one path merely continues the other, as
    // "/a/b" does "/a".
    const Divergence divergences[] = {
        {"/a/b/c", "/a/x", 2},   {"/a/b/c", "/a/b/c", -1}, {"/a", "/a/b", -1},
        {"/abc/d", "/abd/d", 1}, {"a/b", "a/c", 2},        {"/src/pkg/x", "/src/pkh/x", 4},
    };
    for (const Divergence &d : divergences)
        EXPECT_EQ(ZUNOFolderItem::positionOfFilePathDivergenceForPath1(d.first, d.second), d.position)
            << d.first.toStdString() << " " << d.second.toStdString();

    FileTree tree;
    tree.add({"dir/"});
    tree.link("link", tree.path("dir"));
    // With a trailing "/" the system would follow the link to the folder behind it, so the answer
    // has to concern the link itself even when the path is written that way.
    EXPECT_TRUE(ZUNOFolderItem::isSymbolicLink(tree.path("link/")));
    EXPECT_FALSE(ZUNOFolderItem::isSymbolicLink(tree.path("dir/")));
    EXPECT_TRUE(ZUNOFolderItem::iconForFile(tree.path("dir")).isNull())
        << "no icons without the GUI application";
}
