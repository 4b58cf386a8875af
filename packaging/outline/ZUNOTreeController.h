#pragma once
// The tree controller of the outline: a Qt item model with one column ("NameColumn") whose
// top-level rows are the children of a content root (setContent, a model reset). An outline
// view shows it.
//
// Rows: display and edit = the node's title, decoration = its icon, tool tip = its toolTip,
// NodeRole = the node itself (OutlineNodePtr). A row has children unless its node is a leaf,
// so a folder that has not been listed yet still shows its disclosure triangle.
//
// The nodes tell the model of every change to a children list below the content root as it
// happens (see ZUNOOutlineNode); the model itself never changes the tree except through
// insertNode(). An index carries its node's address; the model answers a node only while it
// knows it (a registry of weak references, emptied at each reset, from which removed nodes
// leave at once), so a stale index answers none. Main thread only.

#include "packaging/outline/ZUNOOutlineNode.h"

#include <QAbstractItemModel>
#include <QHash>
#include <optional>

namespace zuno::packaging {

class ZUNOTreeController : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Role { NodeRole = Qt::UserRole + 1 };
    // The identifier of the one column.
    static const QString NameColumn;

    explicit ZUNOTreeController(QObject *parent = nullptr);
    ~ZUNOTreeController() override;

    // The root whose children become the top-level rows; none empties the model.
    void setContent(const OutlineNodePtr &root);
    OutlineNodePtr content() const { return m_content; }

    // Inserts node among the arranged objects at indexPath: into its parent's children (the
    // content root when it has no parent), at the path's last index held to the child count
    // (at the end for an empty path); nothing when the parent holds it already.
    void insertNode(const OutlineNodePtr &node, const QList<int> &indexPath);

    // None for an index the model no longer knows.
    OutlineNodePtr nodeForIndex(const QModelIndex &index) const;
    // The node's row, reached from the content root; an invalid index for the content root
    // and for a node that is not below it.
    QModelIndex indexForNode(const OutlineNodePtr &node) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    friend class ZUNOOutlineNode;

    // What the registry keeps of a node whose index was made: the node and the node whose
    // children list holds it (a search hit's parent is not the node that lists it).
    struct Known {
        std::weak_ptr<ZUNOOutlineNode> node;
        std::weak_ptr<ZUNOOutlineNode> holder;
    };

    // The node an index was made for, while it is still where the index says; none otherwise.
    const Known *knownAt(const QModelIndex &index) const;
    // The node for the children of parent: the content root for an invalid index.
    OutlineNodePtr holderFor(const QModelIndex &parent) const;
    // The index of holder as a parent: invalid for the content root; nullopt when the model
    // does not know holder, so that no view can hold rows of it.
    std::optional<QModelIndex> parentIndexOf(const ZUNOOutlineNode &holder) const;
    QModelIndex makeIndex(int row, const OutlineNodePtr &holder) const;
    // The node of root's subtree (root included) whose children list node.
    static OutlineNodePtr holderBelow(const OutlineNodePtr &root, const ZUNOOutlineNode &node);
    // Forgets node and what lies below it.
    void forget(const ZUNOOutlineNode &node);

    // The nodes' announcements; begin answers whether the model shows holder's children (and
    // then expects the matching end).
    bool beginInsertChildren(const ZUNOOutlineNode &holder, int first, int last);
    void endInsertChildren();
    bool beginRemoveChildren(const ZUNOOutlineNode &holder, int first, int last);
    void endRemoveChildren(const OutlineNodeList &removed);

    OutlineNodePtr m_content;
    mutable QHash<const ZUNOOutlineNode *, Known> m_known;
};

} // namespace zuno::packaging

Q_DECLARE_METATYPE(zuno::packaging::OutlineNodePtr)
