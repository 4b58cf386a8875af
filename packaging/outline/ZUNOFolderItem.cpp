/*
 * Mirrors a directory tree on disk as a tree of outline nodes. updateWithPath fills a node from a
 * path and addChildrenAtPath lists the folder and builds child nodes, which load their own folders
 * in turn unless loading is delayed. m_childrenHaveLoaded ties these steps together: it stops a
 * second load, and refreshNode compares the listing with the children only once it is set.
 * searchFor walks the same tree, fills unloaded folders with temporary children and puts its hits
 * under a separate result node. After a rename or move, stored paths are rewritten by prefix
 * without reading the disk.
 */
#include "packaging/outline/ZUNOFolderItem.h"

#include "core/ZUNOFileManager.h"
#include "core/ZUNOString.h"
#include "packaging/outline/ZUNOOutlineData.h"
#include "packaging/outline/ZUNOSearchFolderItem.h"
#include "platform/Trace.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QSet>
#include <QStyle>

namespace zuno::packaging {

using core::ZUNOFileManager;
using core::ZUNOString;
using core::ZUNOStringHelpers::OrderedSame;

namespace {

// folder joined with name by exactly one "/".
QString outlinePathJoined(const QString &folder, const QString &name)
{
    // An empty folder gives the bare name, as a "/" put in front would make a relative path
    // absolute.
    if (folder.isEmpty())
        return name;
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QString outlineWithoutTrailingSlash(const QString &path)
{
    // The size test keeps "/" whole. One slash is dropped at most, so "/a//" becomes "/a/".
    return path.size() > 1 && path.endsWith(u'/') ? path.chopped(1) : path;
}

QString outlineLastPathComponent(const QString &path)
{
    const QString trimmed = outlineWithoutTrailingSlash(path);
    // "/a/b/" is trimmed to "/a/b" and gives "b". With no slash, lastIndexOf returns -1, so mid(0)
    // gives the whole text.
    return trimmed == QLatin1String("/") ? trimmed : trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

// "/a/b/" gives "/a", "/a" gives "/", and a bare name gives an empty string.
QString outlineDeletingLastPathComponent(const QString &path)
{
    const QString trimmed = outlineWithoutTrailingSlash(path);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral("");
    return slash == 0 ? QStringLiteral("/") : trimmed.left(slash);
}

// text with from replaced by to where from is a leading prefix that ends at a "/" or at the
// end of text; unchanged otherwise. A path that repeats a renamed segment further on keeps
// that later part.
QString outlineReplacedPrefix(const QString &text, const QString &from, const QString &to)
{
    if (from.isEmpty() || !text.startsWith(from))
        return text;
    // Keeps a match from ending inside a name: with from "/a/b", "/a/bc" has a "c" at index 4 and
    // stays as it is, while "/a/b/c" is rewritten. A from that ends in "/" already stops at a
    // boundary.
    if (text.size() != from.size() && !from.endsWith(u'/') && text.at(from.size()) != u'/')
        return text;
    return to + text.mid(from.size());
}

// text enclosed in "/" at both ends, unless it begins or ends with one already.
QString outlineEnclosedInSlashes(const QString &text)
{
    if (text.startsWith(u'/') || text.endsWith(u'/'))
        return text;
    return u'/' + text + u'/';
}

// Null for a null node and for nodes of other kinds, which the callers skip. The raw pointer owns
// nothing, so it is good only while the node's shared pointer lives.
ZUNOFolderItem *outlineFolderItem(const OutlineNodePtr &node)
{
    return dynamic_cast<ZUNOFolderItem *>(node.get());
}

// The owning form, for items that are returned or kept beyond a loop step.
FolderItemPtr outlineFolderItemPtr(const OutlineNodePtr &node)
{
    return std::dynamic_pointer_cast<ZUNOFolderItem>(node);
}

// The desktop's icon for the path, or the style's generic one.
QIcon outlinePlainIconFor(const QString &path)
{
    const QFileInfo info(path);
    QIcon icon = QAbstractFileIconProvider().icon(info);
    if (!icon.isNull())
        return icon;
    // The widget style needs a QApplication. With a plain QGuiApplication the null icon is
    // returned as it is.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return icon;
    return QApplication::style()->standardIcon(info.isDir() ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
}

// icon with the link badge in the lower-left square whose side is half the icon's width, at
// the two sizes the outline draws.
QIcon outlineBadgedIcon(const QIcon &icon)
{
    // Loaded on the first call and kept for the life of the process. A QImage can outlive the
    // application object, which a static QPixmap should not.
    static const QImage badge(QStringLiteral(":/ZUNOCore/SymbolicLink.png"));
    QIcon badged;
    for (const int side : {16, 32}) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        icon.paint(&painter, QRect(0, 0, side, side));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(1.0);
        // For side 16 the badge fills the 8 by 8 square at (0, 8); for side 32, the 16 by 16
        // square at (0, 16).
        painter.drawImage(QRect(0, side - side / 2, side / 2, side / 2), badge);
        // Painting has to be finished before the image is turned into a pixmap.
        painter.end();
        badged.addPixmap(QPixmap::fromImage(image));
    }
    return badged;
}

} // namespace

FolderItemPtr ZUNOFolderItem::create()
{
    return std::make_shared<ZUNOFolderItem>(CreationKey());
}

FolderItemPtr ZUNOFolderItem::create(const QString &path)
{
    // The path is applied after construction because updateWithPath calls shared_from_this, which
    // needs a shared pointer that already owns the item.
    FolderItemPtr item = create();
    item->updateWithPath(path);
    return item;
}

ZUNOFolderItem::ZUNOFolderItem(CreationKey key) : ZUNOOutlineNode(key)
{
    // Starting expanded lets addChildrenAtPath load at once even with delayed loading on. Items
    // made by newChildWithFilename get m_expandChildrenOnLoad in its place.
    setIsExpanded(true);
}

ZUNOFolderItem::~ZUNOFolderItem() = default;

// --- Properties -----------------------------------------------------------------------------

std::shared_ptr<ZUNOFileManager> ZUNOFolderItem::fileManager()
{
    // Made on first use. allocNewFolderItem hands it on, so the items made below this one share
    // it.
    if (!m_fileManager)
        m_fileManager = std::make_shared<ZUNOFileManager>();
    return m_fileManager;
}

void ZUNOFolderItem::setFullPath(const QString &fullPath)
{
    m_fullPath = fullPath;
}

QIcon ZUNOFolderItem::icon() const
{
    // The lookup waits for the first read, since building icons for a whole tree would be slow.
    // m_hasIcon, not the icon itself, marks it as done, so a null result is not looked up again
    // until the flag is cleared.
    if (!m_hasIcon) {
        m_icon = iconForFile(m_fullPath);
        m_hasIcon = true;
    }
    return m_icon;
}

void ZUNOFolderItem::setIcon(const QIcon &icon)
{
    m_icon = icon;
    // Set for a null icon too, which then stays in place of one looked up from the path.
    m_hasIcon = true;
}

void ZUNOFolderItem::setTitle(const QString &title)
{
    // A file name "a:b" is shown as "a/b". The title is therefore no path component; m_fileName
    // keeps the name as given.
    ZUNOOutlineNode::setTitle(QString(title).replace(u':', u'/'));
}

bool ZUNOFolderItem::isLeaf() const
{
    // The flag is filled from isNonSymbolicDirectory, so a link to a folder counts as a leaf and
    // is not descended into.
    return !m_isDirectory;
}

// --- Creation -------------------------------------------------------------------------------

void ZUNOFolderItem::updateWithPath(const QString &path)
{
    updateWithPath(path, nullptr);
}

void ZUNOFolderItem::updateWithPath(const QString &path, const OutlineNodePtr &parent)
{
    // Must come before the load below: it clears m_childrenHaveLoaded, and with that still set
    // addChildrenAtPath would return without listing anything.
    removeChildren();
    const FolderItemPtr self = std::static_pointer_cast<ZUNOFolderItem>(shared_from_this());
    setFolderData(self, outlineLastPathComponent(path), path);
    if (m_isDirectory) {
        updateIndexPath(parent);
        addChildrenAtPath(m_fullPath);
    }
    m_initialized = true;
}

// Builds just the chain of nodes from basePath down to fullPath, then loads the last one in full.
// With "/a" and "/a/b/c", this node stands for "/a", gets the one child b, and b gets the one
// child c. The result tells whether the chain reached its end.
bool ZUNOFolderItem::updateAsTraceNodeWithBasePath(const QString &basePath, const QString &fullPath)
{
    if (basePath == fullPath) {
        updateWithPath(fullPath);
        return true;
    }
    removeChildren();
    const FolderItemPtr self = std::static_pointer_cast<ZUNOFolderItem>(shared_from_this());
    setFolderData(self, outlineLastPathComponent(basePath), basePath);
    bool traced = false;
    if (m_isDirectory) {
        updateIndexPath(nullptr);
        traced = addTraceNodeChildrenWithBasePath(basePath, fullPath);
    }
    m_initialized = true;
    return traced;
}

bool ZUNOFolderItem::addTraceNodeChildrenWithBasePath(const QString &basePath, const QString &fullPath)
{
    // With basePath "/a/" and fullPath "/a/b/c", base is "/a", the remainder "b/c" and the
    // components b and c, so the child's path is "/a/b".
    const QString base = basePath.endsWith(u'/') ? basePath.chopped(1) : basePath;
    QString remainder = fullPath;
    if (!base.isEmpty()) {
        const qsizetype found = fullPath.indexOf(base);
        if (found < 0)
            return false;
        remainder = fullPath.mid(found + base.size());
        if (remainder.startsWith(u'/'))
            remainder.remove(0, 1);
    }
    const QStringList components = remainder.split(u'/', Qt::SkipEmptyParts);
    if (components.isEmpty())
        return false;

    const QString childPath = outlinePathJoined(base, components.first());
    const FolderItemPtr child = newChildWithFilename(components.first(), childPath,
                                                     ZUNOFileManager::isNonSymbolicDirectory(childPath));
    // A child that starts collapsed would otherwise put off its loading, and the last node of the
    // chain would stay empty. Items made below it inherit the setting.
    child->setDelayChildLoading(false);
    appendChildren({child});
    // The single child counts as the loaded content, so expanding this node does not list the
    // folder and bring in its siblings.
    m_childrenHaveLoaded = true;
    if (!ZUNOFileManager::fileExistsAtPath(basePath))
        return false;
    // The child becomes the new base and one component is used up at each level, so the recursion
    // ends when a single one is left.
    if (components.size() > 1)
        return child->addTraceNodeChildrenWithBasePath(child->fullPath(), fullPath);
    child->updateWithPath(fullPath, shared_from_this());
    return true;
}

// --- Loading --------------------------------------------------------------------------------

QStringList ZUNOFolderItem::listingOf(const QString &path)
{
    // Never through a link; and a file is not listed at all, as its listing could only fail
    // (with an error trace for every file a search passes).
    if (!ZUNOFileManager::isNonSymbolicDirectory(outlineWithoutTrailingSlash(path)))
        return {};
    // A listing that fails looks the same to the callers as an empty folder.
    return fileManager()->contentsOfDirectoryAtPath(path).value_or(QStringList());
}

// Shared by real and temporary loading, which differ in the member function passed as add. Returns
// true if at least one name was not empty.
bool ZUNOFolderItem::addEntries(const QString &folder, const QStringList &fileNames, EntryAdder add)
{
    bool added = false;
    for (const QString &name : fileNames) {
        if (name.isEmpty())
            continue;
        const QString entryPath = outlinePathJoined(folder, name);
        (this->*add)(name, entryPath, ZUNOFileManager::isNonSymbolicDirectory(entryPath));
        added = true;
    }
    return added;
}

void ZUNOFolderItem::addChildrenAtPath(const QString &path)
{
    // A folder whose loading is put off is still marked initialized, because outlineNodeDidExpand
    // loads later only when that flag is set.
    if (m_childrenHaveLoaded || (m_delayChildLoading && !isExpanded())) {
        m_initialized = true;
        return;
    }
    // Children can be here before the load, such as the temporary ones of a search, and would
    // otherwise stand beside the real ones.
    removeChildrenAt(0, int(children().size()));
    addEntries(path, listingOf(path), &ZUNOFolderItem::addChildWithFilename);
    m_childrenHaveLoaded = true;
    m_initialized = true;
}

// Makes a finished child that knows its parent but is not yet in the parent's list; the caller
// inserts it.
FolderItemPtr ZUNOFolderItem::newChildWithFilename(const QString &fileName, const QString &fullPath,
                                                   bool isDirectory)
{
    const FolderItemPtr child = allocNewFolderItem();
    child->setIsExpanded(m_expandChildrenOnLoad);
    child->setExpandChildrenOnLoad(m_expandChildrenOnLoad);
    child->setDelayChildLoading(m_delayChildLoading);
    child->setParent(shared_from_this());
    child->setFileName(fileName);
    child->setFullPath(ZUNOString::directorySlash(fullPath, isDirectory));
    child->setIsDirectory(isDirectory);
    child->setTitle(fileName);
    child->setToolTip(child->fullPath());
    child->updateIndexPath(shared_from_this());
    // Runs after the fields are filled, so the host's callback sees name, path, title and index
    // path in place.
    if (const NodeCreated created = nodeCreated())
        created(child);
    child->setIsTemporarilyLoaded(false);
    return child;
}

void ZUNOFolderItem::addChildWithFilename(const QString &fileName, const QString &fullPath, bool isDirectory)
{
    const FolderItemPtr child = newChildWithFilename(fileName, fullPath, isDirectory);
    addChildFolderItem(child);
    // The child is added before its own folder is read, so loading goes depth first. It ends at
    // files and links, and at collapsed folders when loading is delayed.
    if (isDirectory)
        child->addChildrenAtPath(child->fullPath());
}

void ZUNOFolderItem::addChildFolderItem(const FolderItemPtr &child)
{
    // A child with a controller is announced to it and not appended here. Children inherit the
    // controller from this node, so this node's setting picks the branch.
    if (child->treeController())
        child->notifyTreeControllerOfNewNode();
    else
        appendChildren({child});
}

// New items take over the file manager, controller and creation callback, so nodes at any depth
// behave like the one they were made from.
FolderItemPtr ZUNOFolderItem::allocNewFolderItem()
{
    const FolderItemPtr item = ZUNOFolderItem::create();
    item->setFileManager(fileManager());
    item->setTreeController(treeController());
    item->setNodeCreated(nodeCreated());
    return item;
}

void ZUNOFolderItem::setFolderData(const FolderItemPtr &item, const QString &fileName,
                                   const QString &fullPath)
{
    item->setFileName(fileName);
    // Set before the path, since the next line reads isDirectory() back from the item.
    item->setIsDirectory(ZUNOFileManager::isNonSymbolicDirectory(fullPath));
    item->setFullPath(ZUNOString::directorySlash(fullPath, item->isDirectory()));
    item->setTitle(fileName);
    item->setToolTip(item->fullPath());
    // The path may have changed, so the next read of icon() looks it up again.
    item->m_hasIcon = false;
}

void ZUNOFolderItem::updateIsDirectory(const QString &path)
{
    m_isDirectory = ZUNOFileManager::isNonSymbolicDirectory(path);
}

void ZUNOFolderItem::outlineNodeDidExpand()
{
    if (notifyingTreeController())
        return;
    // Comes before the load, as addChildrenAtPath turns away a collapsed node when loading is
    // delayed.
    setIsExpanded(true);
    if (!m_childrenHaveLoaded && m_initialized)
        addChildrenAtPath(m_fullPath);
}

void ZUNOFolderItem::loadAllChildren()
{
    outlineNodeDidExpand();
    // The loop runs over a copy, so a change to the child list during the calls cannot break the
    // iteration. For a file the listing is empty and the recursion stops.
    for (const OutlineNodePtr &child : OutlineNodeList(children())) {
        if (ZUNOFolderItem *item = outlineFolderItem(child))
            item->loadAllChildren();
    }
}

void ZUNOFolderItem::reloadChildren()
{
    // Clears m_childrenHaveLoaded, so the expansion at the end finds it unset and reads the folder
    // anew.
    removeChildren();
    outlineNodeDidCollapse();
    outlineNodeDidExpand();
}

void ZUNOFolderItem::removeChildren()
{
    ZUNOOutlineNode::removeChildren();
    // List and flag change together. An emptied folder still marked as loaded would never be
    // listed again on expansion.
    m_childrenHaveLoaded = false;
}

// --- Refresh --------------------------------------------------------------------------------

QString ZUNOFolderItem::comparisonKey(const QString &fileName)
{
    // comparePath's rule: one trailing "/" dropped, case folded.
    return (fileName.endsWith(u'/') ? fileName.chopped(1) : fileName).toCaseFolded();
}

bool ZUNOFolderItem::refreshNode()
{
    // An unloaded folder has nothing to compare; its first load reads the current state anyway.
    if (!m_childrenHaveLoaded)
        return false;
    // Both steps work from this one listing. A file renamed from "a.txt" to "b.txt" shows up as
    // one child added and one removed, while a change of case alone gives the same key and changes
    // nothing.
    const QStringList names = listingOf(m_fullPath);
    const bool added = addChildrenForNewFiles(names);
    const bool removed = deleteChildrenForMissingFiles(names);
    notifyChildDataObjectsAboutFileChange();
    return added || removed;
}

bool ZUNOFolderItem::refresh()
{
    bool changed = refreshNode();
    // refresh() stands to the left of ||, because the other order would skip the remaining
    // children after the first change. The list is taken after refreshNode, so new children are
    // covered too.
    for (const OutlineNodePtr &child : OutlineNodeList(children()))
        changed = child->refresh() || changed;
    return changed;
}

bool ZUNOFolderItem::addChildrenForNewFiles(const QStringList &fileNames)
{
    QSet<QString> present;
    for (const OutlineNodePtr &child : children()) {
        if (const ZUNOFolderItem *item = outlineFolderItem(child))
            present.insert(comparisonKey(item->fileName()));
    }
    // New children are appended as they are; the outline shows them when it reloads.
    QStringList fresh;
    for (const QString &name : fileNames) {
        if (!present.contains(comparisonKey(name)))
            fresh << name;
    }
    // With the controller cleared, the new children inherit none and addChildFolderItem appends
    // them directly. It is put back once they are in.
    ZUNOTreeController *controller = treeController();
    setTreeController(nullptr);
    const bool added = addEntries(m_fullPath, fresh, &ZUNOFolderItem::addChildWithFilename);
    setTreeController(controller);
    return added;
}

bool ZUNOFolderItem::deleteChildrenForMissingFiles(const QStringList &fileNames)
{
    QSet<QString> listed;
    listed.reserve(fileNames.size());
    for (const QString &name : fileNames)
        listed.insert(comparisonKey(name));
    bool removed = false;
    // Runs from the end, so a removal moves only rows already checked: taking out row 1 of three
    // shifts row 2, which has been seen.
    for (int row = int(children().size()) - 1; row >= 0; --row) {
        // Nodes of the host's own kinds stand for no file of this folder.
        const ZUNOFolderItem *item = outlineFolderItem(children().at(row));
        if (item && !listed.contains(comparisonKey(item->fileName()))) {
            removeChildrenAt(row, 1);
            removed = true;
        }
    }
    return removed;
}

void ZUNOFolderItem::notifyChildDataObjectsAboutFileChange()
{
    // The copy keeps the children alive and the iterators valid while the data objects run their
    // own code.
    const OutlineNodeList list = children();
    for (auto child = list.crbegin(); child != list.crend(); ++child) {
        const ZUNOFolderItem *item = outlineFolderItem(*child);
        if (item && item->dataObject())
            item->dataObject()->notifyAboutFileSystemChange(item->fullPath(), *child);
    }
}

bool ZUNOFolderItem::notifyAboutFileSystemChange(const QString &path)
{
    // comparePath ignores case and one trailing "/", so a notice for "/a/B" reaches the folder
    // stored as "/a/b/".
    if (ZUNOString::comparePath(path, m_fullPath) == OrderedSame)
        return refreshNode();
    return ZUNOOutlineNode::notifyAboutFileSystemChange(path);
}

bool ZUNOFolderItem::exists() const
{
    return ZUNOFileManager::fileExistsAtPath(m_fullPath);
}

// --- Lookup ---------------------------------------------------------------------------------

FolderItemPtr ZUNOFolderItem::findChildWithFileName(const QString &fileName) const
{
    // Looks at direct children already in memory and loads nothing, so an unloaded folder gives
    // null.
    for (const OutlineNodePtr &child : children()) {
        const FolderItemPtr item = outlineFolderItemPtr(child);
        if (item && ZUNOString::comparePath(item->fileName(), fileName) == OrderedSame)
            return item;
    }
    return nullptr;
}

// Depth first, testing a child before its descendants. The node itself is not tested, and nothing
// below an unloaded folder is found.
FolderItemPtr ZUNOFolderItem::findChildWithFileNameRecursive(const QString &path) const
{
    for (const OutlineNodePtr &child : children()) {
        const FolderItemPtr item = outlineFolderItemPtr(child);
        if (!item)
            continue;
        if (ZUNOString::comparePath(item->fullPath(), path) == OrderedSame)
            return item;
        if (FolderItemPtr found = item->findChildWithFileNameRecursive(path))
            return found;
    }
    return nullptr;
}

bool ZUNOFolderItem::isEquivalentTo(const OutlineNodePtr &node) const
{
    const ZUNOFolderItem *item = outlineFolderItem(node);
    // Last components are compared because a title can be a whole path, as on a search hit:
    // "/docs/a.txt" matches "a.txt" when the full paths agree. Unlike comparePath, the path test
    // is exact.
    return item && outlineLastPathComponent(item->title()) == outlineLastPathComponent(title()) &&
           item->fullPath() == m_fullPath;
}

// For "/a/b/c" and "/a/x" the parts "" and "a" agree, so position is 2; with the empty part
// dropped, "a" has length 1 and the result is 2. If one path's parts begin the other's, as with
// "/a" and "/a/b", or both are equal, the result is -1.
int ZUNOFolderItem::positionOfFilePathDivergenceForPath1(const QString &path1, const QString &path2)
{
    const QStringList first = path1.split(u'/');
    const QStringList second = path2.split(u'/');
    const qsizetype count = qMin(first.size(), second.size());
    qsizetype position = 0;
    while (position < count && first.at(position) == second.at(position))
        ++position;
    if (position == count)
        return -1;
    QStringList before = first.mid(0, position);
    before.removeAll(QString());
    return int(before.join(u'/').size()) + 1;
}

// --- Structure ------------------------------------------------------------------------------

void ZUNOFolderItem::addChild(const OutlineNodePtr &node)
{
    // An unloaded folder takes no child, as its later load starts by clearing the list and reads
    // the entries from disk.
    if (!m_childrenHaveLoaded)
        return;
    if (ZUNOFolderItem *item = outlineFolderItem(node)) {
        // Names differing only in case or a trailing "/" count as the same child, and the node
        // already there stays.
        if (findChildWithFileName(item->fileName()))
            return;
        item->m_hasIcon = false;
    }
    ZUNOOutlineNode::addChild(node);
}

void ZUNOFolderItem::insertChildSorted(const OutlineNodePtr &node)
{
    // Holds to the same rule as addChild: nothing goes into a folder that has not been loaded.
    if (m_childrenHaveLoaded)
        ZUNOOutlineNode::insertChildSorted(node);
}

void ZUNOFolderItem::expandParentNodes(const OutlineNodePtr &root)
{
    const ZUNOFolderItem *top = outlineFolderItem(root);
    if (!top || m_fullPath.size() <= top->fullPath().size())
        return;
    QString path = top->fullPath();
    // With top "/a/" and this node "/a/b/c/", the steps are "/a/b" and then "/a/b/c". They must
    // run from the outside in, since expanding b is what loads the child c that the next step
    // looks for.
    for (const QString &component : m_fullPath.mid(top->fullPath().size()).split(u'/', Qt::SkipEmptyParts)) {
        path = outlinePathJoined(path, component);
        if (const FolderItemPtr item = top->findChildWithFileNameRecursive(path))
            item->outlineNodeDidExpand();
    }
}

// --- Search ---------------------------------------------------------------------------------

void ZUNOFolderItem::searchFor(const QString &text, const OutlineNodePtr &resultNode)
{
    // An empty text is contained in any string, so it makes a hit of each item visited.
    if (searchString().contains(text, Qt::CaseInsensitive)) {
        if (m_isTemporarilyLoaded) {
            // A real copy, so that the host's nodeCreated runs for what the hit stands for.
            const FolderItemPtr parent = outlineFolderItemPtr(this->parent());
            // Without a folder item as parent, the item makes the copy itself. The copy is not
            // added to the maker's children, so the tree stays as it was.
            ZUNOFolderItem &maker = parent ? *parent : *this;
            maker.newChildWithFilename(m_fileName, m_fullPath, m_isDirectory)->addSearchNodeTo(resultNode);
        } else {
            addSearchNodeTo(resultNode);
        }
    }
    // Done whether or not this item matched, so the search reaches folders that were never opened.
    // A folder's own hit comes before those of its contents.
    temporarilyAddChildrenAtPath(m_fullPath);
    for (const OutlineNodePtr &child : OutlineNodeList(children())) {
        if (ZUNOFolderItem *item = outlineFolderItem(child))
            item->searchFor(text, resultNode);
    }
}

QString ZUNOFolderItem::searchString() const
{
    // The search covers the path and not just the name, so "docs" also hits a file in the folder
    // docs.
    return stripRootFromFileName(m_fullPath);
}

void ZUNOFolderItem::addSearchNodeTo(const OutlineNodePtr &resultNode)
{
    const SearchFolderItemPtr hit = ZUNOSearchFolderItem::create();
    hit->setFullPath(
        ZUNOString::directorySlash(m_fullPath, ZUNOFileManager::directoryExistsAtPath(m_fullPath)));
    // Makes the hit a leaf even when it stands for a folder. The path above keeps its form because
    // it asks the disk and not this flag.
    hit->setIsDirectory(false);
    hit->setLastIdx(lastIdx());
    // The hit draws the same icon; one not made yet is made from the same path when read.
    ZUNOFolderItem &hitItem = *hit;
    hitItem.m_icon = m_icon;
    hitItem.m_hasIcon = m_hasIcon;
    hit->setToolTip(toolTip());
    hit->setNodeType(nodeType());
    hit->setCanSelect(canSelect());
    hit->setTitle(searchString());
    hit->setIsExpanded(false);
    hit->setIsEditable(true);
    hit->setIsDropable(false);
    hit->setParent(parent());
    hit->setDataObject(dataObject());
    hit->setOriginalFolderItem(std::static_pointer_cast<ZUNOFolderItem>(shared_from_this()));
    hit->setInitialized(true);
    hit->updateIndexPath(resultNode);
    // Appended as it is: a hit keeps the parent of the item it stands for.
    resultNode->insertChildrenAt(int(resultNode->children().size()), {hit});
    hit->setParent(parent());
}

void ZUNOFolderItem::temporarilyAddChildrenAtPath(const QString &path)
{
    // Temporary children stay until removeTemporarilyLoadedNodes takes them away, so a second
    // search does not list the folder again.
    if (m_childrenHaveLoaded || m_childrenHaveTemporarilyLoaded)
        return;
    removeChildrenAt(0, int(children().size()));
    addEntries(path, listingOf(path), &ZUNOFolderItem::temporarilyAddChildWithFilename);
    // Kept apart from m_childrenHaveLoaded, which stays unset so that opening the folder later
    // still does a real load.
    m_childrenHaveTemporarilyLoaded = true;
}

// A lighter form of newChildWithFilename: it sets no title, tool tip or index path and does not
// run nodeCreated. It adds one level only; searchFor does the descent.
void ZUNOFolderItem::temporarilyAddChildWithFilename(const QString &fileName, const QString &fullPath,
                                                     bool isDirectory)
{
    const FolderItemPtr item = allocNewFolderItem();
    item->setParent(shared_from_this());
    item->setFileName(fileName);
    item->setFullPath(ZUNOString::directorySlash(fullPath, isDirectory));
    item->setIsDirectory(isDirectory);
    item->setIsTemporarilyLoaded(true);
    item->setIsExpanded(m_expandChildrenOnLoad);
    item->setExpandChildrenOnLoad(m_expandChildrenOnLoad);
    item->setDelayChildLoading(m_delayChildLoading);
    // Lets a later expansion load the folder for real.
    if (isDirectory)
        item->setInitialized(true);
    appendChildren({item});
}

void ZUNOFolderItem::removeTemporarilyLoadedNodes()
{
    for (const OutlineNodePtr &child : OutlineNodeList(children())) {
        ZUNOFolderItem *item = outlineFolderItem(child);
        if (!item)
            continue;
        // Temporary children are dropped together with all below them, so there is no need to
        // descend. Otherwise the folder's children are its own and the search for temporary ones
        // goes on a level deeper.
        if (item->childrenHaveTemporarilyLoaded()) {
            item->removeChildren();
            item->setChildrenHaveTemporarilyLoaded(false);
        } else {
            item->removeTemporarilyLoadedNodes();
        }
    }
}

// --- Paths after a rename or a move ---------------------------------------------------------

void ZUNOFolderItem::movedFrom(const QString &oldPath, const QString &newPath)
{
    // Changes the nodes below this one; its own path is left to the caller. The descent goes
    // through child->movedFrom, so nodes of other kinds are told as well.
    for (const OutlineNodePtr &child : OutlineNodeList(children())) {
        if (ZUNOFolderItem *item = outlineFolderItem(child))
            item->setFullPath(outlineReplacedPrefix(item->fullPath(), oldPath, newPath));
        child->movedFrom(oldPath, newPath);
    }
}

// Called when parent already carries its new path, so the old one has to be rebuilt. For "/a/new/"
// with titles "old" and "new", "/new/" is found at 2, the old path becomes "/a/old/", and a child
// "/a/old/x" turns into "/a/new/x".
void ZUNOFolderItem::parentNode(const OutlineNodePtr &parent, const QString &oldTitle,
                                const QString &newTitle)
{
    const FolderItemPtr folder = outlineFolderItemPtr(parent);
    if (!folder) {
        ZUNOOutlineNode::parentNode(parent, oldTitle, newTitle);
        return;
    }
    // Undoes the swap made by setTitle, so a title "a/b" is searched for in the path as "a:b".
    const QString newText = title().contains(u'/') ? newTitle : QString(newTitle).replace(u'/', u':');
    const QString newValue = outlineEnclosedInSlashes(newText);
    QString fromPath;
    QString toPath;
    // The enclosed form is tried first, so that "new" matches a whole segment and not part of
    // "newer". The bare form covers a path that ends without a slash, such as "/a/new".
    if (!getFromPath(&fromPath, &toPath, outlineEnclosedInSlashes(oldTitle), newValue, folder) &&
        !getFromPath(&fromPath, &toPath, oldTitle, newText, folder)) {
        ZUNO_TRACE_ERROR(QStringLiteral("Unable to find replace string %1 in parent node's path: %2")
                             .arg(newValue, folder->fullPath()));
        return;
    }
    parentFolderItem(folder, oldTitle, newText, fromPath, toPath);
}

bool ZUNOFolderItem::getFromPath(QString *fromPath, QString *toPath, const QString &fromValue,
                                 const QString &toValue, const FolderItemPtr &parent)
{
    const QString path = parent->fullPath();
    // The last match is taken, as the parent's own name is at the end of its path. An empty value
    // would match at any position and so counts as not found.
    const qsizetype found = toValue.isEmpty() ? -1 : path.lastIndexOf(toValue);
    if (found < 0) {
        *fromPath = *toPath = QStringLiteral("");
        return false;
    }
    QString from = path.left(found) + fromValue + path.mid(found + toValue.size());
    QString to = path;
    // "/p/old/ROOT/" is shortened to "/p/old", so the prefix also fits paths beside ROOT in the
    // same folder.
    if (outlineLastPathComponent(from) == QLatin1String("ROOT"))
        from = outlineDeletingLastPathComponent(from);
    if (outlineLastPathComponent(to) == QLatin1String("ROOT"))
        to = outlineDeletingLastPathComponent(to);
    *fromPath = from;
    *toPath = to;
    return true;
}

void ZUNOFolderItem::parentFolderItem(const FolderItemPtr &parent, const QString &oldTitle,
                                      const QString &newTitle, const QString &fromPath, const QString &toPath)
{
    setToolTip(outlineReplacedPrefix(toolTip(), fromPath, toPath));
    // The same pair of paths serves the whole subtree, as it shares one prefix. A path that does
    // not start with fromPath stays unchanged.
    setFullPath(outlineReplacedPrefix(m_fullPath, fromPath, toPath));
    // The data object is told after this node's path is updated and before the children are, so it
    // can already read the new path here.
    if (const std::shared_ptr<ZUNOOutlineData> data = dataObject()) {
        data->parentNode(parent, oldTitle, newTitle);
        data->parentFolderItem(parent, oldTitle, newTitle, fromPath, toPath);
    }
    for (const OutlineNodePtr &child : OutlineNodeList(children())) {
        if (ZUNOFolderItem *item = outlineFolderItem(child))
            item->parentFolderItem(parent, oldTitle, newTitle, fromPath, toPath);
    }
}

void ZUNOFolderItem::renameChildBasePathsFrom(const QString &oldBasePath, const QString &newBasePath)
{
    // Unlike movedFrom, this rewrites titles and tool tips too and informs the data objects. This
    // node itself is not changed.
    for (const OutlineNodePtr &child : OutlineNodeList(children())) {
        ZUNOFolderItem *item = outlineFolderItem(child);
        if (!item)
            continue;
        item->setTitle(ZUNOString::replace(oldBasePath, newBasePath, item->title()));
        item->setToolTip(outlineReplacedPrefix(item->toolTip(), oldBasePath, newBasePath));
        item->setFullPath(outlineReplacedPrefix(item->fullPath(), oldBasePath, newBasePath));
        if (const std::shared_ptr<ZUNOOutlineData> data = item->dataObject())
            data->parentRenamedFrom(oldBasePath, newBasePath);
        item->renameChildBasePathsFrom(oldBasePath, newBasePath);
    }
}

// --- Class operations -----------------------------------------------------------------------

QString ZUNOFolderItem::stripRootFromFileName(const QString &path)
{
    const qsizetype root = path.indexOf(QLatin1String("/ROOT/"));
    // Skips "/ROOT" but keeps the slash after it: in "/x/ROOT/docs" the match is at 2, and mid(7)
    // gives "/docs". A path that merely ends in "/ROOT" has no match and is returned whole.
    return root < 0 ? path : path.mid(root + 5);
}

QIcon ZUNOFolderItem::iconForFile(const QString &path)
{
    // Icons need a GUI application, so a console process gets an empty one.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {};
    const QIcon icon = outlinePlainIconFor(path);
    return isSymbolicLink(path) ? outlineBadgedIcon(icon) : icon;
}

bool ZUNOFolderItem::isSymbolicLink(const QString &path)
{
    // The slash must go, because a path such as "link/" is resolved to the link's target and would
    // no longer be seen as a link.
    return ZUNOFileManager::isSymbolicLink(path.endsWith(u'/') ? path.chopped(1) : path);
}

// --- Children -------------------------------------------------------------------------------

void ZUNOFolderItem::appendChildren(const OutlineNodeList &items)
{
    // Goes straight to insertChildrenAt and so passes by addChild, whose test for a loaded folder
    // would turn children away during the load itself.
    insertChildrenAt(int(children().size()), items);
}

} // namespace zuno::packaging
