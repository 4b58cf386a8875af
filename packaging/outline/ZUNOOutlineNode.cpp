#include "packaging/outline/ZUNOOutlineNode.h"

#include "packaging/outline/ZUNOOutlineData.h"
#include "packaging/outline/ZUNOTreeController.h"

#include <typeinfo>

namespace zuno::packaging {

OutlineNodePtr ZUNOOutlineNode::create()
{
    return std::make_shared<ZUNOOutlineNode>(CreationKey());
}

ZUNOOutlineNode::ZUNOOutlineNode(CreationKey) {}

ZUNOOutlineNode::~ZUNOOutlineNode() = default;

QIcon ZUNOOutlineNode::icon() const
{
    return m_icon;
}

void ZUNOOutlineNode::setIcon(const QIcon &icon)
{
    m_icon = icon;
}

void ZUNOOutlineNode::setTitle(const QString &title)
{
    m_title = title;
}

void ZUNOOutlineNode::setChildren(const OutlineNodeList &children)
{
    removeChildrenAt(0, int(m_children.size()));
    insertChildrenAt(0, children);
}

void ZUNOOutlineNode::setDataObject(const std::shared_ptr<ZUNOOutlineData> &dataObject)
{
    m_dataObject = dataObject;
    if (m_dataObject)
        m_dataObject->setNode(shared_from_this());
}

ZUNOTreeController *ZUNOOutlineNode::treeController() const
{
    return m_treeController;
}

void ZUNOOutlineNode::setTreeController(ZUNOTreeController *treeController)
{
    m_treeController = treeController;
    for (const OutlineNodePtr &child : OutlineNodeList(m_children))
        child->setTreeController(treeController);
}

// --- Structure ------------------------------------------------------------------------------

void ZUNOOutlineNode::addChild(const OutlineNodePtr &node)
{
    insertChildrenAt(int(m_children.size()), {node});
}

void ZUNOOutlineNode::insertChildSorted(const OutlineNodePtr &node)
{
    for (int row = 0; row < m_children.size(); ++row) {
        if (QString::compare(m_children.at(row)->title(), node->title(), Qt::CaseInsensitive) > 0) {
            insertChildrenAt(row, {node});
            return;
        }
    }
    addChild(node);
}

bool ZUNOOutlineNode::removeFirstMatch(const std::function<bool(const OutlineNodePtr &)> &matches)
{
    // A copy: the removal changes the list being walked.
    const OutlineNodeList children = m_children;
    for (int row = 0; row < children.size(); ++row) {
        if (matches(children.at(row))) {
            removeChildrenAt(row, 1);
            return true;
        }
        if (children.at(row)->removeFirstMatch(matches))
            return true;
    }
    return false;
}

bool ZUNOOutlineNode::removeChild(const OutlineNodePtr &node)
{
    return removeFirstMatch([&](const OutlineNodePtr &child) { return child == node; });
}

bool ZUNOOutlineNode::removeEquivalentChild(const OutlineNodePtr &node)
{
    return removeFirstMatch([&](const OutlineNodePtr &child) { return child->isEquivalentTo(node); });
}

bool ZUNOOutlineNode::removeChildWithTitle(const QString &title)
{
    return removeFirstMatch([&](const OutlineNodePtr &child) { return child->title() == title; });
}

void ZUNOOutlineNode::removeChildren()
{
    removeChildrenAt(0, int(m_children.size()));
    m_lastIdx = 0;
}

bool ZUNOOutlineNode::isLeaf() const
{
    return m_children.isEmpty();
}

// --- Lookup ---------------------------------------------------------------------------------

bool ZUNOOutlineNode::isEquivalentTo(const OutlineNodePtr &node) const
{
    return node && typeid(*node) == typeid(*this) && node->title() == m_title;
}

OutlineNodePtr ZUNOOutlineNode::findEquivalentChild(const OutlineNodePtr &node) const
{
    for (const OutlineNodePtr &child : m_children) {
        if (child->isEquivalentTo(node))
            return child;
    }
    return nullptr;
}

OutlineNodePtr ZUNOOutlineNode::findEquivalentChildRecursive(const OutlineNodePtr &node) const
{
    for (const OutlineNodePtr &child : m_children) {
        if (child->isEquivalentTo(node))
            return child;
        if (OutlineNodePtr found = child->findEquivalentChildRecursive(node))
            return found;
    }
    return nullptr;
}

OutlineNodePtr ZUNOOutlineNode::findParentOfChild(const OutlineNodePtr &node)
{
    if (m_children.contains(node))
        return shared_from_this();
    for (const OutlineNodePtr &child : m_children) {
        if (OutlineNodePtr found = child->findParentOfChild(node))
            return found;
    }
    return nullptr;
}

OutlineNodePtr ZUNOOutlineNode::findParentOfEquivalentChild(const OutlineNodePtr &node)
{
    if (findEquivalentChild(node))
        return shared_from_this();
    for (const OutlineNodePtr &child : m_children) {
        if (OutlineNodePtr found = child->findParentOfEquivalentChild(node))
            return found;
    }
    return nullptr;
}

OutlineNodePtr ZUNOOutlineNode::findNodeWithTitle(const QString &title)
{
    if (m_title == title)
        return shared_from_this();
    for (const OutlineNodePtr &child : m_children) {
        if (OutlineNodePtr found = child->findNodeWithTitle(title))
            return found;
    }
    return nullptr;
}

// --- Index paths ----------------------------------------------------------------------------

void ZUNOOutlineNode::updateIndexPath(const OutlineNodePtr &parent)
{
    if (parent) {
        m_indexPath = parent->indexPath() << parent->lastIdx();
        parent->setLastIdx(parent->lastIdx() + 1);
    } else {
        m_indexPath = {0};
    }
    updateChildIndexPaths();
}

void ZUNOOutlineNode::updateChildIndexPaths()
{
    m_lastIdx = 0;
    const OutlineNodePtr self = shared_from_this();
    for (const OutlineNodePtr &child : OutlineNodeList(m_children))
        child->updateIndexPath(self);
}

void ZUNOOutlineNode::updateNode(const OutlineNodePtr &node, const QList<int> &indexPath)
{
    node->setIndexPath(indexPath);
}

void ZUNOOutlineNode::removeFirstIndexPath()
{
    for (const OutlineNodePtr &child : m_children) {
        child->setIndexPath(removeFirstIndexPath(child->indexPath()));
        child->removeFirstIndexPath();
    }
}

QList<int> ZUNOOutlineNode::removeFirstIndexPath(const QList<int> &indexPath)
{
    return indexPath.isEmpty() ? indexPath : indexPath.mid(1);
}

// --- Tree controller ------------------------------------------------------------------------

void ZUNOOutlineNode::notifyTreeControllerOfNewNode()
{
    const OutlineNodePtr self = shared_from_this();
    const OutlineNodePtr parent = this->parent();
    m_notifyingTreeController = true;
    if (parent)
        parent->setNotifyingTreeController(true);
    if (ZUNOTreeController *controller = treeController()) {
        controller->insertNode(self, m_indexPath);
        notifyTreeControllerOfNewChildNodes();
    }
    m_notifyingTreeController = false;
    if (parent)
        parent->setNotifyingTreeController(false);
}

void ZUNOOutlineNode::notifyTreeControllerOfNewChildNodes()
{
    for (const OutlineNodePtr &child : OutlineNodeList(m_children))
        child->notifyTreeControllerOfNewNode();
}

// --- Expansion ------------------------------------------------------------------------------

void ZUNOOutlineNode::outlineNodeDidExpand()
{
    if (!m_notifyingTreeController)
        m_isExpanded = true;
}

void ZUNOOutlineNode::outlineNodeDidCollapse()
{
    m_isExpanded = false;
}

void ZUNOOutlineNode::expandParentNodes(const OutlineNodePtr &root)
{
    OutlineNodePtr node = shared_from_this();
    while (OutlineNodePtr parent = root->findParentOfChild(node)) {
        parent->setIsExpanded(true);
        node = parent;
    }
}

void ZUNOOutlineNode::expandAllChildren()
{
    m_isExpanded = true;
    outlineNodeDidExpand();
    for (const OutlineNodePtr &child : OutlineNodeList(m_children))
        child->expandAllChildren();
}

void ZUNOOutlineNode::collapseAllChildren()
{
    m_isExpanded = false;
    outlineNodeDidCollapse();
    for (const OutlineNodePtr &child : OutlineNodeList(m_children))
        child->collapseAllChildren();
}

// --- Change propagation ---------------------------------------------------------------------

void ZUNOOutlineNode::changedFrom(const QString &oldTitle, const QString &newTitle)
{
    const OutlineNodePtr self = shared_from_this();
    for (const OutlineNodePtr &child : OutlineNodeList(m_children))
        child->parentNode(self, oldTitle, newTitle);
}

void ZUNOOutlineNode::parentNode(const OutlineNodePtr &parent, const QString &oldTitle,
                                 const QString &newTitle)
{
    if (m_dataObject)
        m_dataObject->parentNode(parent, oldTitle, newTitle);
    for (const OutlineNodePtr &child : OutlineNodeList(m_children))
        child->parentNode(parent, oldTitle, newTitle);
}

void ZUNOOutlineNode::movedFrom(const QString &oldPath, const QString &newPath)
{
    for (const OutlineNodePtr &child : OutlineNodeList(m_children))
        child->movedFrom(oldPath, newPath);
}

bool ZUNOOutlineNode::notifyAboutFileSystemChange(const QString &path)
{
    for (const OutlineNodePtr &child : OutlineNodeList(m_children)) {
        const std::shared_ptr<ZUNOOutlineData> data = child->dataObject();
        if (!data)
            continue;
        if (data->notifyAboutFileSystemChange(path, child) || child->notifyAboutFileSystemChange(path))
            return true;
    }
    return false;
}

// --- Hooks ----------------------------------------------------------------------------------

void ZUNOOutlineNode::selected() {}

bool ZUNOOutlineNode::refresh()
{
    return false;
}

// --- Children list and the models that show it ----------------------------------------------

void ZUNOOutlineNode::insertChildrenAt(int row, const OutlineNodeList &nodes)
{
    if (nodes.isEmpty())
        return;
    row = qBound(0, row, int(m_children.size()));
    const OutlineNodePtr self = shared_from_this();
    QList<ZUNOTreeController *> told;
    for (ZUNOTreeController *model : showingModels()) {
        if (model->beginInsertChildren(*this, row, row + int(nodes.size()) - 1))
            told << model;
    }
    for (int i = 0; i < nodes.size(); ++i) {
        nodes.at(i)->setParent(self);
        m_children.insert(row + i, nodes.at(i));
    }
    for (ZUNOTreeController *model : told)
        model->endInsertChildren();
}

void ZUNOOutlineNode::removeChildrenAt(int row, int count)
{
    if (row < 0 || count <= 0 || row + count > m_children.size())
        return;
    QList<ZUNOTreeController *> told;
    for (ZUNOTreeController *model : showingModels()) {
        if (model->beginRemoveChildren(*this, row, row + count - 1))
            told << model;
    }
    // Kept alive until every model has let go of them.
    const OutlineNodeList removed = m_children.mid(row, count);
    m_children.remove(row, count);
    for (ZUNOTreeController *model : told)
        model->endRemoveChildren(removed);
}

int ZUNOOutlineNode::indexOfChild(const ZUNOOutlineNode *child) const
{
    const int hint = child->m_rowHint;
    if (hint >= 0 && hint < m_children.size() && m_children.at(hint).get() == child)
        return hint;
    for (int row = 0; row < m_children.size(); ++row) {
        if (m_children.at(row).get() == child) {
            child->m_rowHint = row;
            return row;
        }
    }
    return -1;
}

QList<ZUNOTreeController *> ZUNOOutlineNode::showingModels() const
{
    std::shared_ptr<const ZUNOOutlineNode> node = shared_from_this();
    while (node) {
        QList<ZUNOTreeController *> models;
        for (const QPointer<ZUNOTreeController> &model : node->m_contentOf) {
            if (model)
                models << model.data();
        }
        if (!models.isEmpty())
            return models;
        node = node->parent();
    }
    return {};
}

} // namespace zuno::packaging
