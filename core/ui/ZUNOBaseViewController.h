#pragma once
// The base of the kit's view controllers: a QObject that builds its view on first use and
// swaps whole content views in and out of container views.
//
// Ownership: the controller keeps its view through a ZUNOViewReference. While the view sits
// in a container, the container's widget tree owns it too; once out of every container, it
// lives as long as its controller. A view swapped out of a container by the replace
// operations below is deleted unless a controller or a bar item keeps it (see
// ZUNOViewReference).
//
// The controller stands right after its view in the event chain: see responderEvent().
// Main thread only.

#include "core/ui/ZUNOViewReference.h"

#include <QColor>
#include <QObject>
#include <memory>

namespace zuno::core {

class ZUNOBaseAppDelegate;

class ZUNOBaseViewController : public QObject {
    Q_OBJECT

public:
    explicit ZUNOBaseViewController(QObject *parent = nullptr);
    ~ZUNOBaseViewController() override;

    // The view, built by loadView() on first use (and again when its container deleted it).
    QWidget *view();
    bool isViewLoaded() const { return m_view.get() != nullptr; }

    // Tints the views for layout debugging (initDebugLayout()) when the view is loaded.
    bool isDebugLayout() const { return m_debugLayout; }
    void setDebugLayout(bool debugLayout) { m_debugLayout = debugLayout; }

    // The application's delegate, when it registered one.
    static ZUNOBaseAppDelegate *zunoAppDelegate();

    // newView becomes the only subview of container, keeping its origin and taking the
    // container's size; the subviews it replaces are taken out (ZUNOViewReference). Nothing
    // happens without a container. Without a new view, the first subview of the controller's
    // own view is taken out, whatever the container, and that view is redrawn.
    void replaceContentsOfView(QWidget *container, QWidget *newView);
    // The same with the controller's own view as the container.
    void replaceMyContentsWithView(QWidget *newView);
    // The same with the controller's own view as the new view.
    void injectMyViewIntoContentView(QWidget *container);

    // Called after the view is built when debugLayout is set; subclasses tint their views.
    virtual void initDebugLayout() {}
    // Called once the view and its outlets are built (after the views' own awakeFromNib).
    virtual void awakeFromNib() {}
    // Sets the background of a ZUNOColorView; for any other view only writes an error trace.
    void setDebugColor(const QColor &color, QWidget *view);
    void setDebugColorRed(double red, double green, double blue, QWidget *view);

    // A key, mouse, wheel or context-menu event that the controller's view (a ZUNOView) left
    // unaccepted comes here before it goes on to the view's parent. Answer true to take it
    // and stop it there; the base takes none.
    virtual bool responderEvent(QEvent *event);

protected:
    // Builds the view and sets the outlets: subclasses with an interface file set it up
    // here (viewFromForm). The base builds an empty ZUNOView.
    virtual std::unique_ptr<QWidget> createView();
    // A view of class Root built by an interface file's generated class; form keeps the
    // outlets.
    template <typename Root, typename Form>
    static std::unique_ptr<QWidget> viewFromForm(std::unique_ptr<Form> &form)
    {
        auto root = std::make_unique<Root>();
        form = std::make_unique<Form>();
        form->setupUi(root.get());
        return root;
    }
    // Builds the view (anew when there was one: the old view stays where it is), makes the
    // controller the view's controller, sends awakeFromNib to every ZUNOView of the tree and
    // to the controller, then initDebugLayout when debugLayout is set.
    virtual void loadView();

private:
    ZUNOViewReference m_view;
    bool m_debugLayout = false;
};

} // namespace zuno::core
