#pragma once
// A node of the package-source outline: its place in the tree (parent, children, index
// path), how its row is drawn (title, icon, tool tip, node type, indentation), what the user
// may do with it (select, edit in place, drop onto) and its detail controller (dataObject).
// Folder items (ZUNOFolderItem) are the nodes that stand for files and folders.
//
// Ownership: nodes are shared objects, made only through create() (subclasses too, with a
// CreationKey). A node's children list owns its children; parent() is a weak reference, so a
// node whose parent has gone has no parent. A removed child keeps its parent() as it was.
//
// Showing: a ZUNOTreeController (a Qt item model) shows the children of a content root. Every
// change to a children list below that root (additions, insertions, removals, setChildren) is
// announced to the model as it happens, at its real position, so a view never holds a row
// the tree no longer has. This link is found through the root and is apart from the
// treeController property, which only decides whether an insertion goes through the
// controller. Nodes are used on the main thread.

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace zuno::packaging {

class ZUNOOutlineData;
class ZUNOOutlineNode;
class ZUNOTreeController;

using OutlineNodePtr = std::shared_ptr<ZUNOOutlineNode>;
using OutlineNodeList = QList<OutlineNodePtr>;

class ZUNOOutlineNode : public std::enable_shared_from_this<ZUNOOutlineNode> {
protected:
    // Only create() functions make nodes, so that every node is shared.
    struct CreationKey {
        explicit CreationKey() = default;
    };

public:
    // Called with each child a folder item makes, before it is shown, so the host can attach
    // a data object or change the node.
    using NodeCreated = std::function<void(const OutlineNodePtr &child)>;

    // A node with "" as title and tool tip, node type 3, selectable, collapsed, neither
    // editable nor droppable, without children.
    static OutlineNodePtr create();
    explicit ZUNOOutlineNode(CreationKey);
    virtual ~ZUNOOutlineNode();
    ZUNOOutlineNode(const ZUNOOutlineNode &) = delete;
    ZUNOOutlineNode &operator=(const ZUNOOutlineNode &) = delete;

    // --- Properties -----------------------------------------------------------------------
    virtual QIcon icon() const;
    virtual void setIcon(const QIcon &icon);
    QString title() const { return m_title; }
    virtual void setTitle(const QString &title);
    QString toolTip() const { return m_toolTip; }
    void setToolTip(const QString &toolTip) { m_toolTip = toolTip; }
    // 2 marks a header row; other values are the host's.
    qint32 nodeType() const { return m_nodeType; }
    void setNodeType(qint32 nodeType) { m_nodeType = nodeType; }
    bool isHeader() const { return m_nodeType == 2; }
    bool canSelect() const { return m_canSelect; }
    void setCanSelect(bool canSelect) { m_canSelect = canSelect; }
    // The remembered expansion, restored after every reload.
    bool isExpanded() const { return m_isExpanded; }
    void setIsExpanded(bool isExpanded) { m_isExpanded = isExpanded; }
    bool isEditable() const { return m_isEditable; }
    void setIsEditable(bool isEditable) { m_isEditable = isEditable; }
    bool isDropable() const { return m_isDropable; }
    void setIsDropable(bool isDropable) { m_isDropable = isDropable; }
    // Free for the host.
    QVariant tag() const { return m_tag; }
    void setTag(const QVariant &tag) { m_tag = tag; }
    NodeCreated nodeCreated() const { return m_nodeCreated; }
    void setNodeCreated(NodeCreated nodeCreated) { m_nodeCreated = std::move(nodeCreated); }

    OutlineNodePtr parent() const { return m_parent.lock(); }
    void setParent(const OutlineNodePtr &parent) { m_parent = parent; }
    // In display order.
    const OutlineNodeList &children() const { return m_children; }
    // Replaces the children (each gets this node as parent).
    void setChildren(const OutlineNodeList &children);
    // The node's position among the tree controller's arranged objects; empty for none.
    QList<int> indexPath() const { return m_indexPath; }
    void setIndexPath(const QList<int> &indexPath) { m_indexPath = indexPath; }
    std::shared_ptr<ZUNOOutlineData> dataObject() const { return m_dataObject; }
    // Keeps dataObject and makes this node its node.
    void setDataObject(const std::shared_ptr<ZUNOOutlineData> &dataObject);
    ZUNOTreeController *treeController() const;
    // Sets it on this node and every descendant.
    void setTreeController(ZUNOTreeController *treeController);
    // true while the node inserts itself through the tree controller.
    bool notifyingTreeController() const { return m_notifyingTreeController; }
    void setNotifyingTreeController(bool notifying) { m_notifyingTreeController = notifying; }
    // The index the next numbered child receives.
    qint32 lastIdx() const { return m_lastIdx; }
    void setLastIdx(qint32 lastIdx) { m_lastIdx = lastIdx; }
    // Extra indentation of the row in points.
    float indentation() const { return m_indentation; }
    void setIndentation(float indentation) { m_indentation = indentation; }

    // --- Structure ------------------------------------------------------------------------
    // Appends node and makes this node its parent.
    virtual void addChild(const OutlineNodePtr &node);
    // Before the first child whose title is greater, compared case-insensitively (so after
    // equal titles), else addChild().
    virtual void insertChildSorted(const OutlineNodePtr &node);
    // Remove the first match in this subtree, a child before its own subtree: that very node,
    // the first equivalent one, the first titled title. true when one was removed.
    virtual bool removeChild(const OutlineNodePtr &node);
    bool removeEquivalentChild(const OutlineNodePtr &node);
    bool removeChildWithTitle(const QString &title);
    // No children; lastIdx back to 0.
    virtual void removeChildren();
    // No children.
    virtual bool isLeaf() const;

    // --- Lookup ---------------------------------------------------------------------------
    // The same class and equal titles (case-sensitive).
    virtual bool isEquivalentTo(const OutlineNodePtr &node) const;
    // The first direct child equivalent to node.
    OutlineNodePtr findEquivalentChild(const OutlineNodePtr &node) const;
    // Children in order, each before its subtree.
    OutlineNodePtr findEquivalentChildRecursive(const OutlineNodePtr &node) const;
    // The node of this subtree (this node included) whose children hold that very node.
    OutlineNodePtr findParentOfChild(const OutlineNodePtr &node);
    // The node of this subtree with a child equivalent to node.
    OutlineNodePtr findParentOfEquivalentChild(const OutlineNodePtr &node);
    // This node when its title is title, else the children's subtrees in order.
    OutlineNodePtr findNodeWithTitle(const QString &title);

    // --- Index paths ----------------------------------------------------------------------
    // Numbers this node under parent (parent's path plus parent's lastIdx, which then grows),
    // or (0) without one; then renumbers its own children.
    void updateIndexPath(const OutlineNodePtr &parent);
    void updateChildIndexPaths();
    void updateNode(const OutlineNodePtr &node, const QList<int> &indexPath);
    // Every descendant loses the first index of its path.
    void removeFirstIndexPath();
    // indexPath without its first index; empty stays empty.
    static QList<int> removeFirstIndexPath(const QList<int> &indexPath);

    // --- Tree controller ------------------------------------------------------------------
    // Inserts this node through its tree controller at its index path, then its children,
    // with notifyingTreeController set on this node and its parent meanwhile.
    void notifyTreeControllerOfNewNode();
    void notifyTreeControllerOfNewChildNodes();

    // --- Expansion ------------------------------------------------------------------------
    // Marks the node expanded, except while it notifies the tree controller.
    virtual void outlineNodeDidExpand();
    virtual void outlineNodeDidCollapse();
    // Marks every ancestor, found from root, expanded, nearest first.
    virtual void expandParentNodes(const OutlineNodePtr &root);
    // This node and every descendant in pre-order.
    void expandAllChildren();
    void collapseAllChildren();

    // --- Change propagation ---------------------------------------------------------------
    // After this node's title changed: parentNode(this, ...) on each child.
    void changedFrom(const QString &oldTitle, const QString &newTitle);
    // To the data object, then to each child with the same arguments.
    virtual void parentNode(const OutlineNodePtr &parent, const QString &oldTitle, const QString &newTitle);
    // To each child.
    virtual void movedFrom(const QString &oldPath, const QString &newPath);
    // Asks the children that have a data object, in order: the data object first, then the
    // child itself; true at the first that handled the change at path. A child without a
    // data object hides its subtree.
    virtual bool notifyAboutFileSystemChange(const QString &path);

    // --- Hooks ----------------------------------------------------------------------------
    virtual void selected();
    // Re-reads what the node stands for; true when that changed the tree. The base: false.
    virtual bool refresh();

    // --- The children list as it is -------------------------------------------------------
    // Inserts nodes at row (held to the child count; each gets this node as parent), or
    // removes count children from row, through no override of the structure operations.
    // Every change of a children list goes through these two, which announce it to the
    // models that show this node.
    void insertChildrenAt(int row, const OutlineNodeList &nodes);
    void removeChildrenAt(int row, int count);

private:
    friend class ZUNOTreeController;

    // The row of child among the children, -1 when it is not there; remembers the row in
    // child, so that a model's repeated questions are cheap.
    int indexOfChild(const ZUNOOutlineNode *child) const;
    // The models whose content is this node or its nearest ancestor that has one.
    QList<ZUNOTreeController *> showingModels() const;
    // The removals with a match: the first child matching, else its subtree.
    bool removeFirstMatch(const std::function<bool(const OutlineNodePtr &)> &matches);

    QIcon m_icon;
    QString m_title = QStringLiteral("");
    QString m_toolTip = QStringLiteral("");
    qint32 m_nodeType = 3;
    bool m_canSelect = true;
    bool m_isExpanded = false;
    bool m_isEditable = false;
    bool m_isDropable = false;
    QVariant m_tag;
    NodeCreated m_nodeCreated;
    std::weak_ptr<ZUNOOutlineNode> m_parent;
    OutlineNodeList m_children;
    QList<int> m_indexPath;
    std::shared_ptr<ZUNOOutlineData> m_dataObject;
    QPointer<ZUNOTreeController> m_treeController;
    bool m_notifyingTreeController = false;
    qint32 m_lastIdx = 0;
    float m_indentation = 0.0f;

    // The models that show this node's children as their top-level rows (held weakly).
    QList<QPointer<ZUNOTreeController>> m_contentOf;
    mutable int m_rowHint = -1;
};

} // namespace zuno::packaging
