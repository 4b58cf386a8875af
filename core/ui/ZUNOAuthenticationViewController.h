#pragma once
// The credential fields as an embeddable view (interface file "ZUNOAuthenticationView"):
// host, user name and password with their labels, a title, an error icon, a status text and
// a spinner. The check is the owner's: it shows the error icon and the status itself, and
// hears of every edit of the fields through notifyTextChanged. Main thread only.

#include "core/ui/ZUNOBaseViewController.h"
#include "core/ui/ZUNOTextChangeDelegate.h"

#include <QPointer>
#include <memory>

class QLabel;
namespace Ui {
class ZUNOAuthenticationView;
}

namespace zuno::core {

class ZUNOBusyIndicator;
class ZUNOTextField;

class ZUNOAuthenticationViewController : public ZUNOBaseViewController {
    Q_OBJECT

public:
    explicit ZUNOAuthenticationViewController(QObject *parent = nullptr);
    ~ZUNOAuthenticationViewController() override;

    // Called with the field the user edited; the callable keeps its target alive.
    ZUNOTextChangeDelegate::TextChanged notifyTextChanged() const { return m_textChange.notifyTextChanged(); }
    void setNotifyTextChanged(ZUNOTextChangeDelegate::TextChanged callback);
    // The window whose focus setFocus moves (not owned).
    QWidget *parentWindow() const { return m_parentWindow; }
    void setParentWindow(QWidget *window) { m_parentWindow = window; }

    // Outlets (the view is built on first use).
    QLabel *titleLabel();
    QLabel *hostLabel();
    QLabel *usernameLabel();
    QLabel *passwordLabel();
    ZUNOTextField *hostField();
    ZUNOTextField *usernameField();
    ZUNOTextField *passwordField();
    QLabel *errorIconView();
    ZUNOBusyIndicator *authProgress();
    QLabel *authStatus();

    // Hides the error icon, the status and the spinner.
    void awakeFromNib() override;
    // Focuses, in parentWindow, the first empty field of host, user name and password, else
    // the password field. Nothing without a parent window.
    void setFocus();
    void controlTextDidChange(QLineEdit *field) { m_textChange.controlTextDidChange(field); }
    // Shows and starts the spinner and hides the error icon.
    void startProgress();
    // Stops and hides the spinner.
    void stopProgress();

protected:
    std::unique_ptr<QWidget> createView() override;

private:
    std::unique_ptr<Ui::ZUNOAuthenticationView> m_ui;
    ZUNOTextChangeDelegate m_textChange;
    QPointer<QWidget> m_parentWindow;
};

} // namespace zuno::core
