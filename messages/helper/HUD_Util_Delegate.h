#pragma once
// The controller of a heads-up or utility window: fills the window from the run's options,
// reshapes it by the size rule, places it, raises it, runs its countdown and reports the
// answer (a button, the close button or the time-out) through the result sink.
// Main thread only.

#include "messages/helper/HelperDefaults.h"
#include "messages/helper/MessageWindow.h"
#include "messages/helper/WindowSizeRule.h"

#include <QObject>
#include <QPixmap>
#include <QStringList>
#include <memory>

namespace zuno::helper {

class ChangeCounterLabel;
class TempReader;

class HUD_Util_Delegate : public QObject {
    Q_OBJECT
public:
    // How far above other windows the window stays.
    enum class WindowLevel {
        Resource,  // the resource's own level (with delay options)
        Level1,    // level 1 (-modalWindowLevel)
        Shielding, // above everything else
    };

    // args: the options (not owned, outlives the controller); resource: "HUD", "HUD_NE" or "Utility".
    HUD_Util_Delegate(const HelperDefaults &args, WindowResource resource, QObject *parent = nullptr);
    ~HUD_Util_Delegate() override;

    MessageWindow *window() const { return m_window.get(); }

    // The resource has loaded: setDefaults, initialize, resizeWindow, placeWindow, the
    // countdown when there is a time-out, then the centring.
    void awakeFromNib();
    // Shows the window in front of every other, active, with no control focused.
    void applicationDidFinishLaunching();

    void setDefaults();
    void initialize();
    void resizeWindow();
    void placeWindow();
    void makeWindowCountdown();

    // The choice at the time-out: the default button, else the labelled button 1, else
    // button 2; neither reports "243".
    void timeoutEnded();
    // Reports the answer of the button with tag 1 or 2.
    void buttonClicked(int tag);
    // The window closes: "239".
    void windowWillClose();

    // What the options made of the window.
    SizeRuleInput sizeRuleInput() const;
    // What the texts and the image take in the window's fonts, for the frames the rule gave.
    ContentNeeds contentNeeds(const ResourceLayout &ruled) const;
    WindowLevel windowLevel() const { return m_windowLevel; }
    bool isCentered() const { return m_isCentered; }
    bool canBecomeVisibleWithoutLogin() const { return m_canBecomeVisibleWithoutLogin; }
    const QStringList &delayNumbers() const { return m_delayNumbers; }
    ChangeCounterLabel *counter() const { return m_counter; }
    TempReader *progressReader() const { return m_progressReader; }

private:
    void applyWindowLevel();

    const HelperDefaults &m_args;
    std::unique_ptr<MessageWindow> m_window;

    QString m_windowPosition;
    QString m_title;
    QString m_heading;
    QString m_description;
    QString m_icon;
    int m_imageWidth = 0;
    QString m_buttonLabel1;
    QString m_buttonLabel2;
    int m_defaultButton = 0;
    int m_cancelButton = 0;
    QString m_showDelayOptions;
    QStringList m_delayNumbers;
    QStringList m_delayStrings;
    QString m_alignDescription;
    QString m_alignHeading;
    QString m_alignCountdown;
    int m_timeout = 0;
    bool m_showCountdown = false;
    bool m_countdownInDescription = false;
    QString m_countdownPrompt;
    bool m_modalWindowLevel = false;
    QString m_progressBarFile;
    QString m_progressBarType;

    bool m_isCentered = false;
    bool m_canBecomeVisibleWithoutLogin = false;
    WindowLevel m_windowLevel = WindowLevel::Resource;
    ChangeCounterLabel *m_counter = nullptr;
    TempReader *m_progressReader = nullptr;
};

} // namespace zuno::helper
