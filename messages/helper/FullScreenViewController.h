#pragma once
// The controller of one screen's full-screen window: fills it from the run's options
// (heading, description, icon, their alignments, -fullScreenIcon), covers its screen with
// it above every other window, captures the keyboard and mouse from the main screen's
// window, and ends the run with 0 on Control-Q, the only way out. Main thread only.

#include "messages/helper/FullScreenWindow.h"
#include "messages/helper/HelperDefaults.h"

#include <QObject>
#include <QRect>
#include <memory>

class QKeyEvent;

namespace zuno::helper {

class FullScreenViewController : public QObject {
    Q_OBJECT
public:
    // args: the options (not owned, outlives the controller); screenRect: the frame of its
    // screen; mainScreen: whether that screen is the main one, whose display it captures.
    FullScreenViewController(const HelperDefaults &args, const QRect &screenRect, bool mainScreen,
                             QObject *parent = nullptr);
    ~FullScreenViewController() override;

    FullScreenWindow *fullscreenWindow() const { return m_window.get(); }
    QRect screenRect() const { return m_screenRect; }

    // lockScreen, setDefaults, initialize.
    void awakeFromNib();
    // Shows the window over its screen, active, and takes the capture.
    void applicationDidFinishLaunching();

    void lockScreen();
    void setDefaults();
    void initialize();
    bool capturesDisplay() const { return m_capturesDisplay; }

    // Control-Q ends the run with 0 and prints nothing; true when the key was that.
    bool keyDown(const QKeyEvent &event);
    // The key, ignoring modifiers, is "q" or "Q".
    static bool cmdQWasHit(const QKeyEvent &event);

private:
    const HelperDefaults &m_args;
    QRect m_screenRect;
    bool m_mainScreen;
    bool m_capturesDisplay = false;
    std::unique_ptr<FullScreenWindow> m_window;
    QString m_heading;
    QString m_description;
    QString m_icon;
    QString m_alignDescription;
    QString m_alignHeading;
};

} // namespace zuno::helper
