#include "packaging/outline/ui/OutlineTitleEdit.h"

#include "packaging/outline/ZUNOFolderItem.h"
#include "packaging/outline/ZUNOOutlineData.h"
#include "packaging/outline/ZUNOSearchFolderItem.h"

#include <QKeyEvent>

namespace zuno::packaging {

namespace {

// Set while the end of an edit is handled, in every controller: the editor's own ending
// (focus loss while it closes) then passes at once.
bool s_outlineEndingEdit = false;

// The title a search hit gets after a rename: the folders of the old title kept in front of
// the new name ("/Library/Fonts/a.ttf" renamed to "b.ttf" gives "/Library/Fonts/b.ttf").
QString titleKeepingFolders(const QString &oldTitle, const QString &newName)
{
    const qsizetype slash = oldTitle.lastIndexOf(u'/');
    if (slash < 0)
        return newName;
    return oldTitle.left(slash + 1) + newName;
}

} // namespace

bool OutlineTitleEdit::shouldEdit(const OutlineNodePtr &node, const QEvent *event)
{
    if (event && event->type() == QEvent::KeyPress) {
        const int key = static_cast<const QKeyEvent *>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
            return false;
    }
    if (!node || !node->isEditable())
        return false;
    m_prevRenameString = node->title();
    m_isEditing = true;
    return true;
}

bool OutlineTitleEdit::textShouldEndEditing(const OutlineNodePtr &node, const QString &text)
{
    if (s_outlineEndingEdit)
        return true;
    s_outlineEndingEdit = true;
    const std::shared_ptr<ZUNOOutlineData> data = node ? node->dataObject() : nullptr;
    if (data) {
        m_steps.renameBegins();
        const QString oldTitle = node->title();
        const std::optional<bool> renamed = data->rename(node, text);
        if (renamed.value_or(false)) {
            node->changedFrom(oldTitle, text);
            // A search hit is titled with its path: the folders stay in front.
            if (m_prevRenameString.contains(u'/'))
                node->setTitle(titleKeepingFolders(m_prevRenameString, text));
        }
        m_steps.renameEnds();
        if (renamed == false) {
            s_outlineEndingEdit = false;
            return false;
        }
    }
    m_isEditing = false;
    m_steps.restoreLater(node);
    s_outlineEndingEdit = false;
    return true;
}

void OutlineTitleEdit::restore(const OutlineNodePtr &node)
{
    if (const auto hit = std::dynamic_pointer_cast<ZUNOSearchFolderItem>(node))
        hit->setTitle(ZUNOFolderItem::stripRootFromFileName(hit->fullPath()));
    m_isEditing = false;
}

} // namespace zuno::packaging
