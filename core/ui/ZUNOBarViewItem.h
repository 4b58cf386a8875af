#pragma once
// One item of a bar: its icon, title and description, and the target whose view fills the
// application's content area when the item is selected. The target is a view controller
// (ZUNOBaseViewController) or a view; either may also answer ZUNOCurrentViewProvider.
//
// A view target is the item's to keep (a ZUNOViewReference): it outlives its trips out of
// the content area, and goes with the item once it has no parent. A controller target is
// not owned (its QObject parent owns it).

#include "core/ui/ZUNOViewReference.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

namespace zuno::core {

class ZUNOBarViewItem {
public:
    QIcon icon() const { return m_icon; }
    void setIcon(const QIcon &icon) { m_icon = icon; }
    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    QString description() const { return m_description; }
    void setDescription(const QString &description) { m_description = description; }

    QObject *viewTarget() const { return m_viewTarget; }
    // Throws ZUNOException "Unsupported bar item viewTarget" for a target that is neither a
    // view controller nor a view; nullptr clears the target.
    void setViewTarget(QObject *target);
    // The target's currentView() when it answers one (nullptr, or a view; anything else
    // throws ZUNOException "Unsupported bar item targetView"); else a controller's view, a
    // view itself, or nullptr.
    QWidget *contentView() const;

private:
    QIcon m_icon;
    QString m_title;
    QString m_description;
    QPointer<QObject> m_viewTarget;
    ZUNOViewReference m_targetView;
};

} // namespace zuno::core
