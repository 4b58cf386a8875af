#pragma once
// The toolbar's downloads button: it shows how many catalog items the installer queue is
// working on, and opens the queue's pane in an OVAttachedPopover hanging from the button.
// The button, "com.zunosoftware.toggleDownloadsWindow" (the menu command) toggle the pane;
// a resize of the main window closes it.
//
// Threads: the count notifications may come from any thread; the button changes on the main
// thread. Everything else is main-thread only.

#include "catalog/app/OVToolbarItem.h"

#include <QPointer>
#include <atomic>

class QToolButton;

namespace ovane {

class OVAttachedPopover;

class OVShowDownloadsView : public OVToolbarItem {
    Q_OBJECT
public:
    static inline const QString ItemIdentifier = QStringLiteral("Ovane Show Downloads Toolbar Identifier");
    // The pane's size in the popover, and how long it fades.
    static inline const QSize PaneSize{340, 400};
    static constexpr int FadeDurationMs = 300;

    OVShowDownloadsView();
    ~OVShowDownloadsView() override;

    QToolButton *button() const { return m_button; }
    // The name of the button's image among the application's images.
    QString imageName() const { return m_imageName; }
    int badgeNumber() const { return m_badgeNumber; }
    // The pane's window while it is shown.
    OVAttachedPopover *popover() const;

    void togglePopover();
    void updateProgressButton(int count);
    void clearProgressButton();
    void mainWindowResized();
    void animatePopoverAlphaTo(double alpha, int durationMs);

private:
    void showPopover();
    void hidePopover();
    void setButtonImage(const QString &name);

    QToolButton *m_button;
    QString m_imageName;
    std::atomic<int> m_badgeNumber{0};
    QPointer<OVAttachedPopover> m_popover;
};

} // namespace ovane
