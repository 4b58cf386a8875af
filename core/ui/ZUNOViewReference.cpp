#include "core/ui/ZUNOViewReference.h"

#include "platform/RunLoop.h"

#include <QVariant>

namespace zuno::core {

namespace {

// The count lives on the widget itself, so that it goes with the widget.
constexpr const char *kReferenceCount = "zunoViewReferences";

int referenceCount(const QWidget *view)
{
    return view->property(kReferenceCount).toInt();
}

void addReference(QWidget *view, int delta)
{
    view->setProperty(kReferenceCount, referenceCount(view) + delta);
}

bool isOrphan(const QWidget *view)
{
    return !view->parentWidget() && !ZUNOViewReference::isReferenced(view);
}

// Views that something still keeps leave the orphan before it goes, as they would leave a
// superview that is released.
void rescueReferencedDescendants(QWidget *view)
{
    for (QObject *child : view->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget)
            continue;
        if (ZUNOViewReference::isReferenced(widget))
            widget->setParent(nullptr);
        else
            rescueReferencedDescendants(widget);
    }
}

void deleteOrphan(QWidget *view)
{
    rescueReferencedDescendants(view);
    delete view;
}

} // namespace

ZUNOViewReference::ZUNOViewReference(QWidget *view)
{
    reset(view);
}

ZUNOViewReference::ZUNOViewReference(const ZUNOViewReference &other)
{
    reset(other.get());
}

ZUNOViewReference &ZUNOViewReference::operator=(const ZUNOViewReference &other)
{
    reset(other.get());
    return *this;
}

ZUNOViewReference::~ZUNOViewReference()
{
    reset();
}

void ZUNOViewReference::reset(QWidget *view)
{
    if (view == m_view)
        return;
    if (view)
        addReference(view, 1);
    QPointer<QWidget> previous = m_view;
    m_view = view;
    if (!previous)
        return;
    addReference(previous, -1);
    if (isOrphan(previous))
        deleteOrphan(previous);
}

bool ZUNOViewReference::isReferenced(const QWidget *view)
{
    return view && referenceCount(view) > 0;
}

void ZUNOViewReference::removeFromSuperview(QWidget *view)
{
    if (!view || !view->parentWidget())
        return;
    view->setParent(nullptr);
    // The caller may put the view into another container right after (a wrapper swaps a view
    // into itself this way), so the orphan is judged only once the caller is done.
    platform::RunLoop::post(view, [view] {
        if (isOrphan(view))
            deleteOrphan(view);
    });
}

} // namespace zuno::core
