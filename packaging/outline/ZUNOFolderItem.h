#pragma once
// The outline node that stands for one file or folder on disk. A folder item lists its
// folder's entries as child folder items, lazily (a folder once it is expanded, unless told
// otherwise), re-reads the folder when the file system reports a change, rewrites the stored
// paths of its subtree after a rename or a move, searches its subtree by name (the hits are
// ZUNOSearchFolderItems under a result node) and can build a trace: the one chain of folders
// from a base folder down to a file. Paths that hold a folder "ROOT" are shown relative to it
// in search results.
//
// A folder's full path ends in "/", a file's never. The title is the file name with every
// ":" shown as "/" (the title setter does this), the tool tip the full path. A folder item is
// a leaf unless it is a folder and not a symbolic link: a link to a folder is listed as
// empty and never listed through, by the normal listing and by the search alike.
//
// File access goes through the item's ZUNOFileManager (children share their parent's; a host
// may give a top item the administrator variant before it lists). Listings keep the order
// the file system gives: they are not sorted. The icon is made on first use (icon()), on the
// main thread, so listing a large folder makes no images. Main thread only.

#include "packaging/outline/ZUNOOutlineNode.h"

#include <QStringList>

namespace zuno::core {
class ZUNOFileManager;
}

namespace zuno::packaging {

class ZUNOFolderItem;
using FolderItemPtr = std::shared_ptr<ZUNOFolderItem>;

class ZUNOFolderItem : public ZUNOOutlineNode {
public:
    // A folder item with the defaults: expanded, loading delayed, nothing loaded.
    static FolderItemPtr create();
    // create(), then updateWithPath(path).
    static FolderItemPtr create(const QString &path);
    explicit ZUNOFolderItem(CreationKey key);
    ~ZUNOFolderItem() override;

    // --- Properties -----------------------------------------------------------------------
    // Made (a plain manager) on first use unless one was set.
    std::shared_ptr<core::ZUNOFileManager> fileManager();
    void setFileManager(const std::shared_ptr<core::ZUNOFileManager> &fileManager)
    {
        m_fileManager = fileManager;
    }
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }
    QString fullPath() const { return m_fullPath; }
    virtual void setFullPath(const QString &fullPath);
    // Children made by this item start expanded and pass the setting on.
    bool expandChildrenOnLoad() const { return m_expandChildrenOnLoad; }
    void setExpandChildrenOnLoad(bool expand) { m_expandChildrenOnLoad = expand; }
    // A folder is listed only once it is expanded.
    bool delayChildLoading() const { return m_delayChildLoading; }
    void setDelayChildLoading(bool delay) { m_delayChildLoading = delay; }
    bool childrenHaveLoaded() const { return m_childrenHaveLoaded; }
    void setChildrenHaveLoaded(bool loaded) { m_childrenHaveLoaded = loaded; }
    // Listed for a search only.
    bool childrenHaveTemporarilyLoaded() const { return m_childrenHaveTemporarilyLoaded; }
    void setChildrenHaveTemporarilyLoaded(bool loaded) { m_childrenHaveTemporarilyLoaded = loaded; }
    // Made by a search listing: no title, icon or index path.
    bool isTemporarilyLoaded() const { return m_isTemporarilyLoaded; }
    void setIsTemporarilyLoaded(bool temporary) { m_isTemporarilyLoaded = temporary; }
    // A folder and not a symbolic link.
    bool isDirectory() const { return m_isDirectory; }
    void setIsDirectory(bool isDirectory) { m_isDirectory = isDirectory; }
    bool initialized() const { return m_initialized; }
    void setInitialized(bool initialized) { m_initialized = initialized; }

    // iconForFile() of the full path, made when first read, unless one was set.
    QIcon icon() const override;
    void setIcon(const QIcon &icon) override;
    // Every ":" becomes "/".
    void setTitle(const QString &title) override;
    bool isLeaf() const override;

    // --- Creation -------------------------------------------------------------------------
    void updateWithPath(const QString &path);
    // Drops the children, takes name, kind, full path, title and tool tip from path, then,
    // for a folder, numbers the item under parent and lists it (unless loading is delayed
    // and the item is collapsed); the item is initialized.
    void updateWithPath(const QString &path, const OutlineNodePtr &parent);
    // The trace from basePath down to fullPath: this item for basePath, one child per level.
    // false when basePath is no folder, is not found in fullPath, or does not exist (the first
    // traced child stays then).
    bool updateAsTraceNodeWithBasePath(const QString &basePath, const QString &fullPath);
    bool addTraceNodeChildrenWithBasePath(const QString &basePath, const QString &fullPath);

    // --- Loading --------------------------------------------------------------------------
    // Lists the folder into the children (see the class comment); a failed listing gives no
    // children and still counts as loaded.
    void addChildrenAtPath(const QString &path);
    // A new child (a plain folder item) with this item's settings, numbered under it; the
    // nodeCreated callback hears of it. Not added to the children.
    FolderItemPtr newChildWithFilename(const QString &fileName, const QString &fullPath, bool isDirectory);
    // newChildWithFilename(), addChildFolderItem(), and for a folder addChildrenAtPath().
    void addChildWithFilename(const QString &fileName, const QString &fullPath, bool isDirectory);
    // Appends child, or lets it insert itself through its tree controller when it has one.
    void addChildFolderItem(const FolderItemPtr &child);
    // A plain folder item with this item's file manager, tree controller and nodeCreated.
    FolderItemPtr allocNewFolderItem();
    // On item: name, kind (through this item's file manager), full path, title, tool tip, icon.
    void setFolderData(const FolderItemPtr &item, const QString &fileName, const QString &fullPath);
    void updateIsDirectory(const QString &path);
    // Marks the item expanded and lists its folder when that has not been done (not while
    // it notifies its tree controller).
    void outlineNodeDidExpand() override;
    // Expands and lists the whole subtree.
    void loadAllChildren();
    // Drops the children and lists the folder again.
    void reloadChildren();
    void removeChildren() override;

    // --- Refresh --------------------------------------------------------------------------
    // Re-lists a loaded folder: new entries appended (with the tree controller detached),
    // missing ones removed, the children's data objects told; true when a child was added or
    // removed. false without effect when the folder was never listed.
    bool refreshNode();
    // refreshNode() here and refresh() on every child.
    bool refresh() override;
    bool addChildrenForNewFiles(const QStringList &fileNames);
    bool deleteChildrenForMissingFiles(const QStringList &fileNames);
    void notifyChildDataObjectsAboutFileChange();
    // This item's own path (case and one trailing "/" aside): refreshNode(); else as a node.
    bool notifyAboutFileSystemChange(const QString &path) override;
    bool exists() const;

    // --- Lookup ---------------------------------------------------------------------------
    // Names and paths compared as ZUNOString::comparePath does.
    FolderItemPtr findChildWithFileName(const QString &fileName) const;
    FolderItemPtr findChildWithFileNameRecursive(const QString &path) const;
    // A folder item with the same last title component and the same full path.
    bool isEquivalentTo(const OutlineNodePtr &node) const override;
    // The index in path1 of the "/" before the first component that differs from path2; -1
    // when none differs below the shorter count.
    static int positionOfFilePathDivergenceForPath1(const QString &path1, const QString &path2);

    // --- Structure ------------------------------------------------------------------------
    // Ignored until the folder is listed; a folder item whose file name is there is ignored.
    void addChild(const OutlineNodePtr &node) override;
    // Ignored until the folder is listed.
    void insertChildSorted(const OutlineNodePtr &node) override;
    // Lists the folders from root down to this item (root must be a folder item).
    void expandParentNodes(const OutlineNodePtr &root) override;

    // --- Search ---------------------------------------------------------------------------
    // Adds a hit under resultNode for every item at or below this one whose path below "ROOT"
    // holds text (case-insensitive), listing folders for the search as it goes.
    void searchFor(const QString &text, const OutlineNodePtr &resultNode);
    // The full path below "ROOT".
    QString searchString() const;
    void addSearchNodeTo(const OutlineNodePtr &resultNode);
    void temporarilyAddChildrenAtPath(const QString &path);
    void temporarilyAddChildWithFilename(const QString &fileName, const QString &fullPath, bool isDirectory);
    // Drops what the search listed.
    void removeTemporarilyLoadedNodes();

    // --- Paths after a rename or a move ---------------------------------------------------
    // The paths below are rewritten only where the old path is a leading prefix.
    void movedFrom(const QString &oldPath, const QString &newPath) override;
    void parentNode(const OutlineNodePtr &parent, const QString &oldTitle, const QString &newTitle) override;
    // The old and new paths of parent after a rename: fromPath is parent's full path with the
    // last occurrence of toValue replaced by fromValue (a last component "ROOT" dropped from
    // both). false, with both empty, when toValue is not in it.
    static bool getFromPath(QString *fromPath, QString *toPath, const QString &fromValue,
                            const QString &toValue, const FolderItemPtr &parent);
    void parentFolderItem(const FolderItemPtr &parent, const QString &oldTitle, const QString &newTitle,
                          const QString &fromPath, const QString &toPath);
    void renameChildBasePathsFrom(const QString &oldBasePath, const QString &newBasePath);

    // --- Class operations -----------------------------------------------------------------
    // path from the "/" after the first "/ROOT/" on; path itself without one.
    static QString stripRootFromFileName(const QString &path);
    // The desktop's icon for the file (the style's generic file or folder icon where the icon
    // theme has none); a symbolic link's carries the link badge in its lower-left quarter.
    // Needs the GUI application (none without one).
    static QIcon iconForFile(const QString &path);
    // The item itself (one trailing "/" removed) is a symbolic link.
    static bool isSymbolicLink(const QString &path);

private:
    // Appends items to the children as they are, through no override.
    void appendChildren(const OutlineNodeList &items);
    // The file names below this item as comparePath sees them.
    static QString comparisonKey(const QString &fileName);
    using EntryAdder = void (ZUNOFolderItem::*)(const QString &fileName, const QString &fullPath,
                                                bool isDirectory);
    // Calls add for each non-empty name of a listing of folder, with its path and whether it is
    // a folder and not a symbolic link; true when there was one.
    bool addEntries(const QString &folder, const QStringList &fileNames, EntryAdder add);
    // The listing of path: empty for anything but a folder (a symbolic link to one included)
    // and for a failed listing.
    QStringList listingOf(const QString &path);

    std::shared_ptr<core::ZUNOFileManager> m_fileManager;
    QString m_fileName = QStringLiteral("");
    QString m_fullPath = QStringLiteral("");
    bool m_expandChildrenOnLoad = false;
    bool m_delayChildLoading = true;
    bool m_childrenHaveLoaded = false;
    bool m_childrenHaveTemporarilyLoaded = false;
    bool m_isTemporarilyLoaded = false;
    bool m_isDirectory = false;
    bool m_initialized = false;

    mutable QIcon m_icon;
    mutable bool m_hasIcon = false;
};

} // namespace zuno::packaging
