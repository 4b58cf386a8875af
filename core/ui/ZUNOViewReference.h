#pragma once
// A strong reference to a view, for whatever keeps a view that moves in and out of
// containers (a view controller keeps its view, a bar item its target view).
//
// A widget belongs to its parent while it has one. Taken out of its container
// (removeFromSuperview), it is unparented and hidden: it lives on while a reference holds
// it, or until a container takes it back by the next turn of the event loop; otherwise it is
// deleted then. When the last reference lets go of a view that has no parent, the view is
// deleted at once. A view deleted this way first lets go of the views inside it that a
// reference still holds: they live on without a parent. (A container that its owner deletes
// takes all its children with it, as Qt does.) Main thread only.

#include <QPointer>
#include <QWidget>

namespace zuno::core {

class ZUNOViewReference {
public:
    ZUNOViewReference() = default;
    explicit ZUNOViewReference(QWidget *view);
    ZUNOViewReference(const ZUNOViewReference &other);
    ZUNOViewReference &operator=(const ZUNOViewReference &other);
    ~ZUNOViewReference();

    QWidget *get() const { return m_view.data(); }
    // Holds view instead (nullptr holds nothing).
    void reset(QWidget *view = nullptr);

    // Whether any reference holds view.
    static bool isReferenced(const QWidget *view);
    // Takes view out of its parent, as described above.
    static void removeFromSuperview(QWidget *view);

private:
    QPointer<QWidget> m_view;
};

} // namespace zuno::core
