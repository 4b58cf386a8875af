#include "core/ui/ZUNOAuthenticationViewController.h"

#include "core/ui/ZUNOBusyIndicator.h"
#include "core/ui/ZUNOTextField.h"
#include "ui_ZUNOAuthenticationView.h"

#include <QStyle>

namespace zuno::core {

ZUNOAuthenticationViewController::ZUNOAuthenticationViewController(QObject *parent)
    : ZUNOBaseViewController(parent)
{
}

ZUNOAuthenticationViewController::~ZUNOAuthenticationViewController() = default;

std::unique_ptr<QWidget> ZUNOAuthenticationViewController::createView()
{
    auto root = viewFromForm<ZUNOView>(m_ui);
    for (QLineEdit *field : {m_ui->hostField, m_ui->usernameField, m_ui->passwordField})
        m_textChange.watch(field);
    m_ui->errorIconView->setPixmap(root->style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(16));
    return root;
}

void ZUNOAuthenticationViewController::setNotifyTextChanged(ZUNOTextChangeDelegate::TextChanged callback)
{
    m_textChange.setNotifyTextChanged(std::move(callback));
}

QLabel *ZUNOAuthenticationViewController::titleLabel()
{
    view();
    return m_ui->titleLabel;
}

QLabel *ZUNOAuthenticationViewController::hostLabel()
{
    view();
    return m_ui->hostLabel;
}

QLabel *ZUNOAuthenticationViewController::usernameLabel()
{
    view();
    return m_ui->usernameLabel;
}

QLabel *ZUNOAuthenticationViewController::passwordLabel()
{
    view();
    return m_ui->passwordLabel;
}

ZUNOTextField *ZUNOAuthenticationViewController::hostField()
{
    view();
    return m_ui->hostField;
}

ZUNOTextField *ZUNOAuthenticationViewController::usernameField()
{
    view();
    return m_ui->usernameField;
}

ZUNOTextField *ZUNOAuthenticationViewController::passwordField()
{
    view();
    return m_ui->passwordField;
}

QLabel *ZUNOAuthenticationViewController::errorIconView()
{
    view();
    return m_ui->errorIconView;
}

ZUNOBusyIndicator *ZUNOAuthenticationViewController::authProgress()
{
    view();
    return m_ui->authProgress;
}

QLabel *ZUNOAuthenticationViewController::authStatus()
{
    view();
    return m_ui->authStatus;
}

void ZUNOAuthenticationViewController::awakeFromNib()
{
    m_ui->errorIconView->hide();
    m_ui->authStatus->hide();
    m_ui->authProgress->stopAnimation();
}

void ZUNOAuthenticationViewController::setFocus()
{
    if (!m_parentWindow)
        return;
    for (ZUNOTextField *field : {hostField(), usernameField()}) {
        if (field->text().isEmpty()) {
            field->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    passwordField()->setFocus(Qt::OtherFocusReason);
}

void ZUNOAuthenticationViewController::startProgress()
{
    authProgress()->startAnimation();
    errorIconView()->hide();
}

void ZUNOAuthenticationViewController::stopProgress()
{
    authProgress()->stopAnimation();
}

} // namespace zuno::core
