#include "packaging/outline/ZUNOTreeController.h"

namespace zuno::packaging {

const QString ZUNOTreeController::NameColumn = QStringLiteral("NameColumn");

ZUNOTreeController::ZUNOTreeController(QObject *parent) : QAbstractItemModel(parent) {}

ZUNOTreeController::~ZUNOTreeController()
{
    if (m_content)
        m_content->m_contentOf.removeAll(this);
}

void ZUNOTreeController::setContent(const OutlineNodePtr &root)
{
    beginResetModel();
    if (m_content)
        m_content->m_contentOf.removeAll(this);
    m_known.clear();
    m_content = root;
    if (m_content) {
        // Links to models that have gone are dropped on the way.
        m_content->m_contentOf.removeAll(nullptr);
        m_content->m_contentOf << this;
    }
    endResetModel();
}

void ZUNOTreeController::insertNode(const OutlineNodePtr &node, const QList<int> &indexPath)
{
    if (!node)
        return;
    const OutlineNodePtr parent = node->parent() ? node->parent() : m_content;
    if (!parent || parent->indexOfChild(node.get()) >= 0)
        return;
    const int count = int(parent->children().size());
    parent->insertChildrenAt(indexPath.isEmpty() ? count : qBound(0, indexPath.last(), count), {node});
}

OutlineNodePtr ZUNOTreeController::nodeForIndex(const QModelIndex &index) const
{
    const Known *known = knownAt(index);
    return known ? known->node.lock() : nullptr;
}

QModelIndex ZUNOTreeController::indexForNode(const OutlineNodePtr &node) const
{
    if (!node || !m_content || node == m_content)
        return {};
    if (const auto found = m_known.constFind(node.get()); found != m_known.cend()) {
        const OutlineNodePtr holder = found->holder.lock();
        if (holder && parentIndexOf(*holder)) {
            const int row = holder->indexOfChild(node.get());
            if (row >= 0)
                return makeIndex(row, holder);
        }
    }
    OutlineNodePtr holder = node->parent();
    // A node listed elsewhere than under its parent (a search hit) is looked for.
    if (!holder || holder->indexOfChild(node.get()) < 0)
        holder = holderBelow(m_content, *node);
    if (!holder || (holder != m_content && !indexForNode(holder).isValid()))
        return {};
    return makeIndex(holder->indexOfChild(node.get()), holder);
}

OutlineNodePtr ZUNOTreeController::holderBelow(const OutlineNodePtr &root, const ZUNOOutlineNode &node)
{
    if (root->indexOfChild(&node) >= 0)
        return root;
    for (const OutlineNodePtr &child : root->children()) {
        if (OutlineNodePtr found = holderBelow(child, node))
            return found;
    }
    return nullptr;
}

QModelIndex ZUNOTreeController::index(int row, int column, const QModelIndex &parent) const
{
    const OutlineNodePtr holder = holderFor(parent);
    if (!holder || column != 0 || row < 0 || row >= holder->children().size())
        return {};
    return makeIndex(row, holder);
}

QModelIndex ZUNOTreeController::parent(const QModelIndex &index) const
{
    const Known *known = knownAt(index);
    const OutlineNodePtr holder = known ? known->holder.lock() : nullptr;
    if (!holder)
        return {};
    return parentIndexOf(*holder).value_or(QModelIndex());
}

int ZUNOTreeController::rowCount(const QModelIndex &parent) const
{
    const OutlineNodePtr holder = holderFor(parent);
    return holder ? int(holder->children().size()) : 0;
}

int ZUNOTreeController::columnCount(const QModelIndex &) const
{
    return 1;
}

bool ZUNOTreeController::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return rowCount(parent) > 0;
    const OutlineNodePtr node = nodeForIndex(parent);
    return node && !node->isLeaf();
}

QVariant ZUNOTreeController::data(const QModelIndex &index, int role) const
{
    const OutlineNodePtr node = nodeForIndex(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return node->title();
    case Qt::DecorationRole:
        return node->icon();
    case Qt::ToolTipRole:
        return node->toolTip();
    case NodeRole:
        return QVariant::fromValue(node);
    default:
        return {};
    }
}

QVariant ZUNOTreeController::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return NameColumn;
    return {};
}

Qt::ItemFlags ZUNOTreeController::flags(const QModelIndex &index) const
{
    const OutlineNodePtr node = nodeForIndex(index);
    if (!node)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (node->canSelect())
        flags |= Qt::ItemIsSelectable;
    if (node->isEditable())
        flags |= Qt::ItemIsEditable;
    return flags;
}

const ZUNOTreeController::Known *ZUNOTreeController::knownAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    const auto found = m_known.constFind(static_cast<const ZUNOOutlineNode *>(index.internalPointer()));
    if (found == m_known.cend())
        return nullptr;
    // The node must still be alive and in the row the index names: an index that outlived a
    // change answers none rather than another node.
    const OutlineNodePtr node = found->node.lock();
    const OutlineNodePtr holder = found->holder.lock();
    if (!node || !holder || index.row() >= holder->children().size() ||
        holder->children().at(index.row()) != node)
        return nullptr;
    return &found.value();
}

OutlineNodePtr ZUNOTreeController::holderFor(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return m_content;
    if (parent.column() != 0)
        return nullptr;
    return nodeForIndex(parent);
}

std::optional<QModelIndex> ZUNOTreeController::parentIndexOf(const ZUNOOutlineNode &holder) const
{
    if (m_content && &holder == m_content.get())
        return QModelIndex();
    const auto found = m_known.constFind(&holder);
    if (found == m_known.cend())
        return std::nullopt;
    const OutlineNodePtr node = found->node.lock();
    const OutlineNodePtr itsHolder = found->holder.lock();
    if (!node || !itsHolder)
        return std::nullopt;
    const int row = itsHolder->indexOfChild(&holder);
    if (row < 0 || !parentIndexOf(*itsHolder))
        return std::nullopt;
    return createIndex(row, 0, node.get());
}

QModelIndex ZUNOTreeController::makeIndex(int row, const OutlineNodePtr &holder) const
{
    const OutlineNodePtr &node = holder->children().at(row);
    m_known.insert(node.get(), {node, holder});
    return createIndex(row, 0, node.get());
}

void ZUNOTreeController::forget(const ZUNOOutlineNode &node)
{
    m_known.remove(&node);
    for (const OutlineNodePtr &child : node.children())
        forget(*child);
}

bool ZUNOTreeController::beginInsertChildren(const ZUNOOutlineNode &holder, int first, int last)
{
    const std::optional<QModelIndex> parent = parentIndexOf(holder);
    if (!parent)
        return false;
    beginInsertRows(*parent, first, last);
    return true;
}

void ZUNOTreeController::endInsertChildren()
{
    endInsertRows();
}

bool ZUNOTreeController::beginRemoveChildren(const ZUNOOutlineNode &holder, int first, int last)
{
    const std::optional<QModelIndex> parent = parentIndexOf(holder);
    if (!parent)
        return false;
    beginRemoveRows(*parent, first, last);
    return true;
}

void ZUNOTreeController::endRemoveChildren(const OutlineNodeList &removed)
{
    for (const OutlineNodePtr &node : removed)
        forget(*node);
    endRemoveRows();
}

} // namespace zuno::packaging
