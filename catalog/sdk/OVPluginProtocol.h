#pragma once
// What a catalog plug-in offers the application: a view for the right-hand pane, an image,
// a title and subtitle for the sidebar, an optional web address and an identifier, plus
// optional hooks for the navigation buttons, the search field, the sidebar's context menu
// and the display state. OVPlugin is the standard implementation; a bundle plug-in's
// principal class implements this interface itself.
//
// Optional operations have neutral defaults; capabilities() says which of them a plug-in
// implements, so that a caller can tell "implements and answers NO" from "does not
// implement" (the sidebar shows no context menu for a plug-in without ContextMenu).
//
// Threads and lifetime: a plug-in may be made on any thread (the plug-in loaders run on
// background threads) and moves itself to the main thread, where its view and every view
// operation live. Its text and image accessors may be called from any thread. Make plug-ins
// with makePlugin: the last handle may then be released on any thread, and the plug-in is
// destroyed on the main thread. The base constructor moves the object to the main thread,
// so a subclass made off the main thread gives its child objects no parent there.

#include <QImage>
#include <QObject>
#include <QString>
#include <memory>
#include <utility>

class QMenu;
class QMouseEvent;
class QWidget;

namespace ovane {

class AppServices;

class OVPluginProtocol : public QObject {
    Q_OBJECT
public:
    // The optional operations a plug-in implements.
    enum Capability {
        ShouldDisplay = 1 << 0,
        SupportsBackgrounding = 1 << 1,
        RootAccess = 1 << 2,
        ContextMenu = 1 << 3,
        NavBack = 1 << 4,
        NavForward = 1 << 5,
        NavHome = 1 << 6,
        SearchText = 1 << 7,
        SearchClear = 1 << 8,
        OpenInBrowser = 1 << 9,
        IsInstallerQueue = 1 << 10,
    };
    Q_DECLARE_FLAGS(Capabilities, Capability)

    OVPluginProtocol();
    ~OVPluginProtocol() override;

    virtual Capabilities capabilities() const { return {}; }
    bool implements(Capability capability) const { return capabilities().testFlag(capability); }

    // Required.
    // The content of the right-hand pane; owned by the plug-in. A container that shows it
    // takes it back out (QScrollArea::takeWidget) before it is dropped, never deletes it.
    virtual QWidget *view() const = 0;
    virtual QImage image() const = 0;
    virtual QString title() const = 0;
    virtual QString subtitle() const = 0;
    // The page address; null for a plug-in without one.
    virtual QString url() const = 0;
    // The identifier; null for a plug-in without one. Compared ignoring case.
    virtual QString pluginID() const = 0;
    // Before the view is put into the pane and after it is there; main thread.
    virtual void viewWillAppear() = 0;
    virtual void viewDidAppear() = 0;

    // Optional.
    virtual void setView(QWidget *) {}
    virtual void setImage(const QImage &) {}
    virtual void setTitle(const QString &) {}
    virtual void setSubtitle(const QString &) {}
    virtual void setUrl(const QString &) {}
    // ShouldDisplay: NO keeps a bundle plug-in out of the sidebar.
    virtual bool shouldDisplay() const { return true; }
    // SupportsBackgrounding: YES keeps a plug-in that does not display alive in the background.
    virtual bool supportsBackgrounding() const { return false; }
    // OpenInBrowser: open the address in the default browser instead of a web view.
    virtual bool openInBrowserAutomatically() const { return false; }
    // ContextMenu: the sidebar's context menu for the plug-in, owned by the caller; nullptr
    // for none. Main thread.
    virtual std::unique_ptr<QMenu> menuForRightClickWithEvent(QMouseEvent *event);
    // NavBack, NavForward, NavHome: the toolbar's navigation buttons; main thread.
    virtual void navigationControlBackClicked() {}
    virtual void navigationControlForwardClicked() {}
    virtual void navigationControlHomeClicked() {}
    // SearchClear, SearchText: the toolbar's search field was emptied, or searched for text.
    virtual void searchFieldDidClear(QWidget *) {}
    virtual void searchFieldDidSearchText(QWidget *, const QString &) {}
    // IsInstallerQueue: whether this is the installer queue's pane.
    virtual bool isInstallerQueue() const { return false; }
    // RootAccess: receives the application controller, for a bundle plug-in installed
    // outside the user's home folder. The controller outlives every plug-in.
    virtual void rootAccessObject(AppServices *) {}

    // The identity the plug-in registry compares: both identifiers set and equal after
    // lower-casing. A plug-in without an identifier is the same as none, not even itself,
    // which is why this is no operator==.
    bool sameIdentityAs(const OVPluginProtocol &other) const;
    // The same comparison on identifiers already read (null for none).
    static bool sameIdentifier(const QString &mine, const QString &theirs);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(OVPluginProtocol::Capabilities)

namespace detail {
// Deletes a plug-in on the main thread: at once there, later from any other thread.
void deletePluginOnMainThread(QObject *plugin);
} // namespace detail

// A new plug-in of type T, shared, whose last release on any thread destroys it on the
// main thread.
template <typename T, typename... Args> std::shared_ptr<T> makePlugin(Args &&...args)
{
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), &detail::deletePluginOnMainThread);
}

} // namespace ovane
