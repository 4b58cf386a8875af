/*
 * Holds a toolbar item's one view and lends it to a toolbar through a widget action. The action
 * reparents the view to the toolbar on request and detaches it again on release, so that the end
 * of the toolbar does not delete it. Subclasses hand the view over with setView, and the size
 * setters act on the view present at that moment.
 */
#include "catalog/app/OVToolbarItem.h"

#include "catalog/sdk/AppServices.h"

#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QWidgetAction>

// The chrome's images live in the application library's resources.
static void initChromeResources()
{
    // Q_INIT_RESOURCE must not be used inside a namespace, hence the free function outside it.
    Q_INIT_RESOURCE(ovane_chrome);
}

namespace ovane {

namespace {

// Hands the toolbar the item's one view and takes it back unharmed.
class ItemAction : public QWidgetAction {
public:
    ItemAction(OVToolbarItem &item) : QWidgetAction(&item), m_item(item) {}

protected:
    QWidget *createWidget(QWidget *parent) override
    {
        QWidget *view = m_item.view();
        if (view) {
            view->setParent(parent);
            view->show();
        }
        return view;
    }
    void deleteWidget(QWidget *widget) override
    {
        // Replaces the base class's behaviour, which would delete the widget.
        widget->hide();
        widget->setParent(nullptr);
    }

private:
    OVToolbarItem &m_item;
};

} // namespace

OVToolbarItem::OVToolbarItem(const QString &itemIdentifier) : m_itemIdentifier(itemIdentifier)
{
    initChromeResources();
}

OVToolbarItem::~OVToolbarItem() = default;

void OVToolbarItem::setView(QWidget *view)
{
    m_view.reset(view);
}

void OVToolbarItem::setMinSize(const QSize &size)
{
    // Stored even without a view, but a view set later does not get it, so setView has to come
    // first.
    m_minSize = size;
    if (view())
        view()->setMinimumSize(size);
}

void OVToolbarItem::setMaxSize(const QSize &size)
{
    m_maxSize = size;
    if (view())
        view()->setMaximumSize(size);
}

QWidgetAction *OVToolbarItem::action()
{
    if (!m_action)
        m_action = new ItemAction(*this);
    return m_action;
}

QIcon OVToolbarItem::iconNamed(const QString &name)
{
    AppServices *services = AppServices::instance();
    const QImage image = services ? services->imageNamed(name) : QImage();
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

} // namespace ovane
