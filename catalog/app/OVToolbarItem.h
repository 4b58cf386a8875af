#pragma once
// A toolbar item of the catalog window: an identifier and one view, built once and kept by
// the toolbar's delegate. The window's QToolBar shows the view through action(); the item
// keeps the view when the toolbar lets it go. There is no copy: the toolbar always gets the
// same item. Main thread.

#include "core/ui/ZUNOViewReference.h"

#include <QObject>
#include <QSize>
#include <QString>

class QWidgetAction;

namespace ovane {

class OVToolbarItem : public QObject {
    Q_OBJECT
public:
    explicit OVToolbarItem(const QString &itemIdentifier);
    ~OVToolbarItem() override;

    const QString &itemIdentifier() const { return m_itemIdentifier; }
    QWidget *view() const { return m_view.get(); }
    QSize minSize() const { return m_minSize; }
    QSize maxSize() const { return m_maxSize; }
    // Both limit the view's size in the toolbar.
    void setMinSize(const QSize &size);
    void setMaxSize(const QSize &size);
    bool autovalidates() const { return true; }
    // What the window's toolbar adds; made on first use.
    QWidgetAction *action();
    // An image of the application as an icon; empty when unknown.
    static QIcon iconNamed(const QString &name);

protected:
    // The item keeps view (ZUNOViewReference).
    void setView(QWidget *view);

private:
    QString m_itemIdentifier;
    zuno::core::ZUNOViewReference m_view;
    QSize m_minSize;
    QSize m_maxSize;
    QWidgetAction *m_action = nullptr;
};

} // namespace ovane
