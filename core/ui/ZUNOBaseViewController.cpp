#include "core/ui/ZUNOBaseViewController.h"

#include "core/ui/ObjectDescription.h"
#include "core/ui/ZUNOBaseAppDelegate.h"
#include "core/ui/ZUNOColorView.h"
#include "core/ui/ZUNOView.h"
#include "platform/Trace.h"

namespace zuno::core {

ZUNOBaseViewController::ZUNOBaseViewController(QObject *parent) : QObject(parent) {}

ZUNOBaseViewController::~ZUNOBaseViewController() = default;

QWidget *ZUNOBaseViewController::view()
{
    if (!isViewLoaded())
        loadView();
    return m_view.get();
}

ZUNOBaseAppDelegate *ZUNOBaseViewController::zunoAppDelegate()
{
    return ZUNOBaseAppDelegate::applicationDelegate();
}

std::unique_ptr<QWidget> ZUNOBaseViewController::createView()
{
    return std::make_unique<ZUNOView>();
}

void ZUNOBaseViewController::loadView()
{
    if (auto *previous = qobject_cast<ZUNOView *>(m_view.get()))
        previous->setViewController(nullptr);
    QWidget *view = createView().release();
    m_view.reset(view); // from here on the reference owns it
    if (auto *zunoView = qobject_cast<ZUNOView *>(view))
        zunoView->setViewController(this);
    QList<ZUNOView *> awaking = view->findChildren<ZUNOView *>();
    if (auto *zunoView = qobject_cast<ZUNOView *>(view))
        awaking.prepend(zunoView);
    for (ZUNOView *each : awaking)
        each->awakeFromNib();
    awakeFromNib();
    if (m_debugLayout)
        initDebugLayout();
}

void ZUNOBaseViewController::replaceContentsOfView(QWidget *container, QWidget *newView)
{
    if (!container)
        return;
    if (!newView) {
        QWidget *own = view();
        const QList<QWidget *> subviews = ZUNOView::subviews(own);
        if (!subviews.isEmpty())
            ZUNOViewReference::removeFromSuperview(subviews.first());
        own->update();
        return;
    }
    for (QWidget *subview : ZUNOView::subviews(container)) {
        if (subview != newView)
            ZUNOViewReference::removeFromSuperview(subview);
    }
    const QPoint origin = newView->pos();
    if (newView->parentWidget() != container)
        newView->setParent(container);
    newView->setGeometry(QRect(origin, container->size()));
    newView->show();
}

void ZUNOBaseViewController::replaceMyContentsWithView(QWidget *newView)
{
    replaceContentsOfView(view(), newView);
}

void ZUNOBaseViewController::injectMyViewIntoContentView(QWidget *container)
{
    replaceContentsOfView(container, view());
}

void ZUNOBaseViewController::setDebugColor(const QColor &color, QWidget *view)
{
    if (auto *colorView = qobject_cast<ZUNOColorView *>(view)) {
        colorView->setBackgroundColor(color);
        return;
    }
    ZUNO_TRACE_ERROR(QStringLiteral("Attempted to set color %1 on non-ZUNOColorView view %2")
                         .arg(objectDescription(color), objectDescription(view)));
}

void ZUNOBaseViewController::setDebugColorRed(double red, double green, double blue, QWidget *view)
{
    setDebugColor(QColor::fromRgbF(float(red), float(green), float(blue)), view);
}

bool ZUNOBaseViewController::responderEvent(QEvent *)
{
    return false;
}

} // namespace zuno::core
