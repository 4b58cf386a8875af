#pragma once
// The detail controller of an outline node: it fills the detail view when its node is
// selected, takes the edits back (and may refuse to let the selection leave), supplies the
// node's menu and tab order, and hears about renames, moves and file-system changes. Hosts
// subclass it; the base answers as a node without details would.
//
// A data object is shared by the nodes it serves (a search hit shares the one of the item it
// stands for) and holds its node weakly: node() is the node it was set on last, or none once
// that node has gone.

#include <QList>
#include <QString>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QObject;
class QWidget;

namespace zuno::packaging {

class ZUNOFolderItem;
class ZUNOOutlineNode;

class ZUNOOutlineData {
public:
    ZUNOOutlineData() = default;
    virtual ~ZUNOOutlineData();
    ZUNOOutlineData(const ZUNOOutlineData &) = delete;
    ZUNOOutlineData &operator=(const ZUNOOutlineData &) = delete;

    std::shared_ptr<ZUNOOutlineNode> node() const { return m_node.lock(); }
    // Set by ZUNOOutlineNode::setDataObject().
    void setNode(const std::shared_ptr<ZUNOOutlineNode> &node) { m_node = node; }

    // The detail view shown while the node is selected (the data object keeps it); none.
    virtual QWidget *currentView();
    // Fills the detail view from the node; selectionChanged when the selection moved to it.
    // Every subclass implements it: the base throws ZUNOException "updateViewWithData not
    // implemented".
    virtual void updateViewWithData(const std::shared_ptr<ZUNOOutlineNode> &node, bool selectionChanged);
    // Stores the detail view's edits; selectionChanged when the selection is about to leave
    // the node. false keeps the selection on the node. The base answers true.
    virtual bool updateDataFromView(const std::shared_ptr<ZUNOOutlineNode> &node, bool selectionChanged);
    virtual void updateToolbarAndMenuControls(const std::shared_ptr<ZUNOOutlineNode> &node);
    // The node's context menu, owned by the data object; none.
    virtual QMenu *rightClickMenu(const std::shared_ptr<ZUNOOutlineNode> &node);
    // Menu items that change with the node (not owned); none.
    virtual QList<QAction *> variableMenuItems(const std::shared_ptr<ZUNOOutlineNode> &node);
    // The first and last controls of the detail view in the tab order; none.
    virtual QWidget *firstTabControl(const std::shared_ptr<ZUNOOutlineNode> &node);
    virtual QWidget *lastTabControl(const std::shared_ptr<ZUNOOutlineNode> &node);
    // Whether a dropped file may go onto the node; a null path when the drag carries no file
    // names. The base answers true.
    virtual bool isValidDropFile(const QString &path);
    // An ancestor's title changed from oldTitle to newTitle.
    virtual void parentNode(const std::shared_ptr<ZUNOOutlineNode> &parent, const QString &oldTitle,
                            const QString &newTitle);
    // An ancestor folder was renamed: paths below fromPath now lie below toPath.
    virtual void parentFolderItem(const std::shared_ptr<ZUNOFolderItem> &parent, const QString &oldTitle,
                                  const QString &newTitle, const QString &fromPath, const QString &toPath);
    // true when the data object has handled a change at path itself. The base answers false.
    virtual bool notifyAboutFileSystemChange(const QString &path,
                                             const std::shared_ptr<ZUNOOutlineNode> &node);

    // Operations a data object may answer: none means it does not answer the operation, which
    // every caller tells apart from an answer of false.
    // Renames the node; true when the rename was done.
    virtual std::optional<bool> rename(const std::shared_ptr<ZUNOOutlineNode> &node, const QString &newTitle);
    // Moves the node under newParent; true when the move was done.
    virtual std::optional<bool> moveTo(const std::shared_ptr<ZUNOOutlineNode> &newParent);
    // The result of the host's action for the node.
    virtual std::optional<bool> performAction(QObject *sender);
    // An ancestor folder's base path changed from oldBasePath to newBasePath. The base does
    // nothing: no caller can tell that from not answering.
    virtual void parentRenamedFrom(const QString &oldBasePath, const QString &newBasePath);

private:
    std::weak_ptr<ZUNOOutlineNode> m_node;
};

} // namespace zuno::packaging
