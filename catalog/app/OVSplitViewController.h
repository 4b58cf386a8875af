#pragma once
// The catalog window's split: the sidebar table on the left, the content area (a scroll
// area showing the selected plug-in's view) on the right. It opens the sidebar at launch,
// collapses it while a single plug-in is loaded and reopens it when more arrive, toggles it
// with an animation, and shows the plug-in of each sidebar selection.
//
// Threads: made and used on the main thread. "com.zunosoftware.adcpnn" may come from any
// thread: the reopening is done on the main thread, and the posting thread waits for it
// (the registry posts with no lock held). The other notifications come on the main thread.

#include <QObject>
#include <QPointer>
#include <QSize>
#include <atomic>

class QScrollArea;
class QWidget;

namespace ovane {

class OVSplitView;
class OVTableView;
class OVTableViewDelegate;

class OVSplitViewController : public QObject {
    Q_OBJECT
public:
    // How long toggleLeftView animates, in milliseconds.
    static constexpr int ToggleDurationMs = 500;

    OVSplitViewController();
    ~OVSplitViewController() override;

    // The split, whole; its owner puts it into the window.
    OVSplitView *splitView() const { return m_splitView; }
    OVTableView *tableView() const { return m_tableView; }
    OVTableViewDelegate *tableDelegate() const { return m_tableDelegate; }
    QScrollArea *rightView() const { return m_rightView; }
    QWidget *leftView() const;
    // The sidebar's width recorded last (whole points), for the whole process.
    static int leftViewWidth() { return s_leftViewWidth; }

    // What the split asks.
    bool canCollapseSidebar() const;
    double constrainSplitPosition(double proposed, double proposedMaximum) const;
    void splitViewWillResizeSubviews();
    void resizeSubviewsWithOldSize(const QSize &oldSize);

    void toggleLeftView();
    void hideLeftView();
    void hideLeftViewWithoutAnimations();
    void unhideSidebar();
    void pluginsChanged();
    void selectedCellChanged(int row);
    void applicationWillFinishLaunching();
    // Whether the toggle animation is running.
    bool isAnimating() const { return m_animating; }

private:
    static int pluginCount();

    QPointer<OVSplitView> m_splitView; // the window may own it
    OVTableView *m_tableView;
    OVTableViewDelegate *m_tableDelegate;
    QScrollArea *m_rightView;
    bool m_animating = false;
    static std::atomic<int> s_leftViewWidth;
};

} // namespace ovane
