#pragma once
// The credential sheet: a window-modal dialog over a parent window that asks for a host, a
// user name and a password (the remote sheet, interface file "ZUNOAuthWindow") or only a
// user name and a password (the local sheet, "ZUNOAuthWindowLocal"), and hands the check to
// its delegate. A synchronous check runs on a thread of its own; a background check reports
// through updateStatusAndClose(). A failure shows the error icon and the failure text and
// leaves the sheet open; a success shows its text for 0.25 s (on the clock), closes the
// sheet and tells the delegate. A controller serves one successful check.
//
// With persistCredentials the sheet fills its fields from, and after a success writes them
// to, the host application's preferences ("server" and "lastUsername") and, when the
// keychain box is on, the keychain (service keychainServiceName(), account the user name).
// Host and user name are stored trimmed, the password exactly as it was checked.
//
// Every check has a number. Cancel makes the running check stale; the outcome of a stale
// check changes nothing: nothing is stored and the delegate hears neither authSucceeded nor
// authFailed. Cancel also ends the connecting state, so the sheet can be shown again.
//
// A synchronous check is a tracked task (platform/TrackedTask.h) of the controller's. It
// reaches the sheet and the delegate only through a liveness token: it calls the delegate
// only while the controller lives and the delegate is still the one it started with. Cancel,
// a change of delegate and the controller's end cancel it (a long check may end early when
// platform::TrackedTask::currentIsCancelled() says so); a change of delegate and the
// controller's end also make it stale and wait until it has left the delegate, which may use
// the controller it was given until it returns. So the synchronous check must end on its own
// (a request's time-out) and must never wait for the main thread.
//
// Ownership: the controller owns its dialog (also while it is a child of the parent window)
// and neither the delegate nor the parent window; a delegate that goes before the controller
// is unset first (setAuthDelegate(nullptr)). Main thread only, except updateStatusAndClose();
// the delegate hears everything on the main thread but the synchronous check.

#include "core/ui/ZUNOViewReference.h"
#include "platform/TrackedTask.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

class QCheckBox;
class QDialog;
class QLabel;
class QPushButton;

namespace zuno::core {

class ZUNOAuthenticationWindowDelegate;
class ZUNOBusyIndicator;
class ZUNOColorView;
class ZUNOTextField;

class ZUNOAuthenticationWindowController : public QObject {
    Q_OBJECT

public:
    enum class Kind { Remote, Local };

    explicit ZUNOAuthenticationWindowController(Kind kind, QObject *parent = nullptr);
    ~ZUNOAuthenticationWindowController() override;

    // The remote and the local sheet.
    static std::unique_ptr<ZUNOAuthenticationWindowController> initForRemoteAuth(QObject *parent = nullptr);
    static std::unique_ptr<ZUNOAuthenticationWindowController> initForLocalAuth(QObject *parent = nullptr);

    Kind kind() const { return m_kind; }
    ZUNOAuthenticationWindowDelegate *authDelegate() const { return m_authDelegate; }
    // Another delegate gives up a running check: cancelled, stale, the connecting state ended,
    // and waited for until it has left the old delegate.
    void setAuthDelegate(ZUNOAuthenticationWindowDelegate *delegate);
    // The keychain service of the credentials: the one set, else for the remote sheet
    // "<application name>: <the "server" preference>" ("(null)" without one) and for the
    // local sheet "<application name>: local".
    QString keychainServiceName() const;
    void setKeychainServiceName(const QString &name) { m_keychainServiceName = name; }
    // The sheet's icon; the application's window icon when none is set.
    QIcon authCustomIcon() const { return m_authCustomIcon; }
    void setAuthCustomIcon(const QIcon &icon) { m_authCustomIcon = icon; }
    bool persistCredentials() const { return m_persistCredentials; }
    void setPersistCredentials(bool persist) { m_persistCredentials = persist; }
    bool isConnecting() const { return m_isConnecting; }
    void setConnecting(bool connecting) { m_isConnecting = connecting; }

    // The sheet's window, loaded from its interface file on first use (windowDidLoad).
    QDialog *window();
    // Outlets; the local sheet has no host label or field (nullptr).
    QLabel *iconView();
    QLabel *errorIconView();
    QLabel *hostLabel();
    QLabel *usernameLabel();
    QLabel *passwordLabel();
    ZUNOTextField *hostField();
    ZUNOTextField *usernameField();
    ZUNOTextField *passwordField();
    QCheckBox *keychainButton();
    QPushButton *connectButton();
    ZUNOBusyIndicator *authProgress();
    QLabel *instructionLabelField();
    ZUNOTextField *authLabelField();
    ZUNOColorView *shadeView();

    // Opens the sheet over parent, window-modal; the keychain box shows only when asked.
    void showAuthSheetForWindow(QWidget *parent, bool showKeychainField);
    // Closes the sheet; the controller stays.
    void hideAuthSheet();
    // The buttons' actions (also Escape and closing the window for Cancel).
    void authConnectClicked();
    void authCancelClicked();
    // The outcome of the running check: a null message for success, else the failure text.
    // Callable from any thread while the controller lives; its work runs on the main thread.
    void updateStatusAndClose(const QString &message);

    // The status line's placeholder and its text.
    QString authPrompt();
    void setAuthPrompt(const QString &prompt);
    QString authStatus();
    void setAuthStatus(const QString &status);

    // Focuses the first empty field of host, user name and password; none when all are filled.
    void focusBlankField();
    void focusOnHost();
    void focusOnUsername();
    void focusOnPassword();

    // Fields and keychain box follow enabled, and so does Connect, except that it stays
    // enabled while a screen reader runs; the spinner turns while they are disabled.
    void enableFields(bool enabled);
    void loadFields();
    void storeFields();
    bool shouldAuthNow() const;
    bool shouldAuthInBackground() const;
    // Whether VoiceOver's switch (the boolean "voiceOverOnOffKey" of the user's domain
    // "com.apple.universalaccess") is on or the desktop's screen reader runs.
    static bool getVoiceOverStatus();

protected:
    // Shade, fields, instruction, prompt and icons, once the window is loaded.
    virtual void windowDidLoad();

private:
    struct Outlets;
    struct Liveness;
    void loadWindow();
    template <typename Form> void takeOutlets(const Form &form);
    const Outlets &outlets();
    void fillFromKeychain(const QString &lastUsername);
    QString hostText();
    // The synchronous check's body, on its own thread: delegate's check through the liveness
    // token, then its outcome to the main thread while controller (the sheet) lives.
    static void authenticateSheetNow(const platform::TrackedTask::Mark &mark,
                                     const std::shared_ptr<Liveness> &liveness,
                                     QPointer<ZUNOAuthenticationWindowController> controller,
                                     ZUNOAuthenticationWindowDelegate *delegate, quint64 check,
                                     const QString &host, const QString &username, const QString &password);
    void cancelChecks();
    // Cancels the running checks and lets them reach only sheet and delegate from now on
    // (nothing for none); waits until none is inside the delegate any more.
    void resetLiveness(ZUNOAuthenticationWindowController *sheet, ZUNOAuthenticationWindowDelegate *delegate);
    // The outcome of check, on the main thread; dropped unless check is the running one.
    void finishCheck(quint64 check, const QString &message);
    void authenticationSucceeded(quint64 check);
    void authenticationFailed(const QString &message);

    Kind m_kind;
    ZUNOAuthenticationWindowDelegate *m_authDelegate = nullptr;
    QString m_keychainServiceName;
    QIcon m_authCustomIcon;
    bool m_persistCredentials = true;
    bool m_isConnecting = false;
    ZUNOViewReference m_window;
    std::unique_ptr<Outlets> m_outlets;
    quint64 m_lastCheck = 0;
    // The check whose outcome is awaited, 0 for none; read by updateStatusAndClose on any thread.
    std::atomic<quint64> m_currentCheck{0};
    // The successful check whose sheet closes after the pause, 0 for none.
    quint64 m_closingCheck = 0;
    // The synchronous checks that may still run (a stale one may outlast Cancel), and what of
    // the sheet they may reach.
    std::vector<std::unique_ptr<platform::TrackedTask>> m_checks;
    std::shared_ptr<Liveness> m_liveness;
};

} // namespace zuno::core
