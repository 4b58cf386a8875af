#pragma once
// The in-place edit of an outline row's title: whether a row may be edited (never from a Tab
// or back-tab key), the rename through the node's data object when the editor ends (a search
// hit keeps its folders in front of the new name), and the hit's title given back once the
// editor has closed. What it needs of the outline controller around a rename it gets through
// Steps. Main thread only.

#include "packaging/outline/ZUNOOutlineNode.h"

#include <QString>
#include <functional>
#include <memory>

class QEvent;

namespace zuno::packaging {

class OutlineTitleEdit {
public:
    struct Steps {
        // Before a rename is carried out and after it was tried.
        std::function<void()> renameBegins;
        std::function<void()> renameEnds;
        // After an edit has ended, for later, once the editor has closed: the edited node is
        // shown again (held weakly: it may be gone by then).
        std::function<void(const std::weak_ptr<ZUNOOutlineNode> &node)> restoreLater;
    };

    explicit OutlineTitleEdit(Steps steps) : m_steps(std::move(steps)) {}

    bool isEditing() const { return m_isEditing; }
    // The title the node had when its edit began.
    QString prevRenameString() const { return m_prevRenameString; }
    // Whether node's title may be edited now, event being what asks; true begins an edit.
    bool shouldEdit(const OutlineNodePtr &node, const QEvent *event);
    // The editor's question at its end, with node being edited: false keeps it open.
    bool textShouldEndEditing(const OutlineNodePtr &node, const QString &text);
    // The edit is over; a search hit is titled with its path again.
    void restore(const OutlineNodePtr &node);

private:
    Steps m_steps;
    QString m_prevRenameString;
    bool m_isEditing = false;
};

} // namespace zuno::packaging
