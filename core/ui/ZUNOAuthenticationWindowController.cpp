#include "core/ui/ZUNOAuthenticationWindowController.h"

#include "core/ZUNOKeyChainService.h"
#include "core/ZUNOPreferences.h"
#include "core/ZUNOString.h"
#include "core/ui/ZUNOAuthenticationWindowDelegate.h"
#include "core/ui/ZUNOBusyIndicator.h"
#include "core/ui/ZUNOColorView.h"
#include "core/ui/ZUNOTextField.h"
#include "platform/Clock.h"
#include "platform/Localized.h"
#include "platform/PreferenceStore.h"
#include "platform/RunLoop.h"
#include "platform/ScreenReader.h"
#include "platform/Trace.h"
#include "ui_ZUNOAuthWindow.h"
#include "ui_ZUNOAuthWindowLocal.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <condition_variable>
#include <mutex>

namespace zuno::core {

namespace {

const QString kServerKey = QStringLiteral("server");
const QString kLastUsernameKey = QStringLiteral("lastUsername");
// How long the success text stays before the sheet closes.
const qint64 kSuccessPauseMs = 250;

ZUNOPreferences hostDefaults()
{
    return ZUNOPreferences::withCurrentApplication();
}

} // namespace

struct ZUNOAuthenticationWindowController::Outlets {
    QLabel *iconView = nullptr;
    QLabel *errorIconView = nullptr;
    QLabel *hostLabel = nullptr;
    QLabel *usernameLabel = nullptr;
    QLabel *passwordLabel = nullptr;
    ZUNOTextField *hostField = nullptr;
    ZUNOTextField *usernameField = nullptr;
    ZUNOTextField *passwordField = nullptr;
    QCheckBox *keychainButton = nullptr;
    QPushButton *connectButton = nullptr;
    QPushButton *cancelButton = nullptr;
    ZUNOBusyIndicator *authProgress = nullptr;
    QLabel *instructionLabelField = nullptr;
    ZUNOTextField *authLabelField = nullptr;
    ZUNOColorView *shadeView = nullptr;
};

// The liveness token of the synchronous checks: what of the sheet they may reach. A check
// enters before it calls the delegate and leaves when it returns; a new delegate or the
// controller's end changes what is reachable and waits until no check is inside.
struct ZUNOAuthenticationWindowController::Liveness {
    std::mutex mutex;
    std::condition_variable left;
    ZUNOAuthenticationWindowController *sheet = nullptr; // none once the controller ends
    ZUNOAuthenticationWindowDelegate *delegate = nullptr;
    int inside = 0;
};

ZUNOAuthenticationWindowController::ZUNOAuthenticationWindowController(Kind kind, QObject *parent)
    : QObject(parent), m_kind(kind), m_liveness(std::make_shared<Liveness>())
{
    m_liveness->sheet = this;
}

ZUNOAuthenticationWindowController::~ZUNOAuthenticationWindowController()
{
    // A check inside the delegate may use this controller until it returns.
    resetLiveness(nullptr, nullptr);
    m_checks.clear();
    // While the sheet is a child of its parent window, that window holds it too; once it is
    // nobody's child, the reference lets it go with the controller.
    if (QWidget *sheet = m_window.get())
        sheet->setParent(nullptr);
}

std::unique_ptr<ZUNOAuthenticationWindowController>
ZUNOAuthenticationWindowController::initForRemoteAuth(QObject *parent)
{
    return std::make_unique<ZUNOAuthenticationWindowController>(Kind::Remote, parent);
}

std::unique_ptr<ZUNOAuthenticationWindowController>
ZUNOAuthenticationWindowController::initForLocalAuth(QObject *parent)
{
    return std::make_unique<ZUNOAuthenticationWindowController>(Kind::Local, parent);
}

void ZUNOAuthenticationWindowController::setAuthDelegate(ZUNOAuthenticationWindowDelegate *delegate)
{
    if (delegate == m_authDelegate)
        return;
    resetLiveness(this, delegate);
    m_authDelegate = delegate;
    if (m_currentCheck == 0)
        return;
    // The check under way was the old delegate's: stale, and the sheet may connect again.
    m_currentCheck = 0;
    m_isConnecting = false;
    enableFields(true);
}

void ZUNOAuthenticationWindowController::cancelChecks()
{
    for (const std::unique_ptr<platform::TrackedTask> &check : m_checks)
        check->cancel();
}

void ZUNOAuthenticationWindowController::resetLiveness(ZUNOAuthenticationWindowController *sheet,
                                                       ZUNOAuthenticationWindowDelegate *delegate)
{
    cancelChecks();
    std::unique_lock lock(m_liveness->mutex);
    m_liveness->sheet = sheet;
    m_liveness->delegate = delegate;
    m_liveness->left.wait(lock, [this] { return m_liveness->inside == 0; });
}

QString ZUNOAuthenticationWindowController::keychainServiceName() const
{
    if (!m_keychainServiceName.isNull())
        return m_keychainServiceName;
    const QString application = ZUNOString::applicationName();
    // The local sheet's credentials are the machine's own, never a server's.
    if (m_kind == Kind::Local)
        return application + QStringLiteral(": local");
    const QString server = hostDefaults().stringForKey(kServerKey, QString());
    return application + QStringLiteral(": ") + (server.isNull() ? QStringLiteral("(null)") : server);
}

template <typename Form> void ZUNOAuthenticationWindowController::takeOutlets(const Form &form)
{
    m_outlets = std::make_unique<Outlets>();
    Outlets &o = *m_outlets;
    if constexpr (requires { form.hostField; }) {
        o.hostLabel = form.hostLabel;
        o.hostField = form.hostField;
    }
    o.iconView = form.iconView;
    o.errorIconView = form.errorIconView;
    o.usernameLabel = form.usernameLabel;
    o.passwordLabel = form.passwordLabel;
    o.usernameField = form.usernameField;
    o.passwordField = form.passwordField;
    o.keychainButton = form.keychainButton;
    o.connectButton = form.connectButton;
    o.cancelButton = form.cancelButton;
    o.authProgress = form.authProgress;
    o.instructionLabelField = form.instructionLabelField;
    o.authLabelField = form.authLabelField;
    o.shadeView = form.shadeView;
}

void ZUNOAuthenticationWindowController::loadWindow()
{
    auto sheet = std::make_unique<QDialog>();
    if (m_kind == Kind::Remote) {
        Ui::ZUNOAuthWindow form;
        form.setupUi(sheet.get());
        takeOutlets(form);
    } else {
        Ui::ZUNOAuthWindowLocal form;
        form.setupUi(sheet.get());
        takeOutlets(form);
    }
    connect(m_outlets->connectButton, &QPushButton::clicked, this,
            &ZUNOAuthenticationWindowController::authConnectClicked);
    connect(m_outlets->cancelButton, &QPushButton::clicked, this,
            &ZUNOAuthenticationWindowController::authCancelClicked);
    // Escape and the window's close box reject the dialog: that is Cancel too.
    connect(sheet.get(), &QDialog::rejected, this, &ZUNOAuthenticationWindowController::authCancelClicked);
    m_window.reset(sheet.release());
    windowDidLoad();
}

void ZUNOAuthenticationWindowController::windowDidLoad()
{
    const Outlets &o = *m_outlets;
    o.shadeView->setBackgroundColor(QColor::fromRgbF(0.9f, 0.9f, 0.9f));
    o.shadeView->setAlphaValue(0.6);
    o.errorIconView->setPixmap(
        o.errorIconView->style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(16));
    o.errorIconView->hide();
    loadFields();
    o.instructionLabelField->setText(
        platform::localized(QStringLiteral("Enter authentication credentials above.")));
    setAuthPrompt(QStringLiteral(""));
    const QIcon icon = m_authCustomIcon.isNull() ? QApplication::windowIcon() : m_authCustomIcon;
    o.iconView->setPixmap(icon.pixmap(64));
}

QDialog *ZUNOAuthenticationWindowController::window()
{
    // Loaded anew when the parent window took the old one with it.
    if (!m_window.get())
        loadWindow();
    return static_cast<QDialog *>(m_window.get());
}

const ZUNOAuthenticationWindowController::Outlets &ZUNOAuthenticationWindowController::outlets()
{
    window();
    return *m_outlets;
}

QLabel *ZUNOAuthenticationWindowController::iconView()
{
    return outlets().iconView;
}

QLabel *ZUNOAuthenticationWindowController::errorIconView()
{
    return outlets().errorIconView;
}

QLabel *ZUNOAuthenticationWindowController::hostLabel()
{
    return outlets().hostLabel;
}

QLabel *ZUNOAuthenticationWindowController::usernameLabel()
{
    return outlets().usernameLabel;
}

QLabel *ZUNOAuthenticationWindowController::passwordLabel()
{
    return outlets().passwordLabel;
}

ZUNOTextField *ZUNOAuthenticationWindowController::hostField()
{
    return outlets().hostField;
}

ZUNOTextField *ZUNOAuthenticationWindowController::usernameField()
{
    return outlets().usernameField;
}

ZUNOTextField *ZUNOAuthenticationWindowController::passwordField()
{
    return outlets().passwordField;
}

QCheckBox *ZUNOAuthenticationWindowController::keychainButton()
{
    return outlets().keychainButton;
}

QPushButton *ZUNOAuthenticationWindowController::connectButton()
{
    return outlets().connectButton;
}

ZUNOBusyIndicator *ZUNOAuthenticationWindowController::authProgress()
{
    return outlets().authProgress;
}

QLabel *ZUNOAuthenticationWindowController::instructionLabelField()
{
    return outlets().instructionLabelField;
}

ZUNOTextField *ZUNOAuthenticationWindowController::authLabelField()
{
    return outlets().authLabelField;
}

ZUNOColorView *ZUNOAuthenticationWindowController::shadeView()
{
    return outlets().shadeView;
}

void ZUNOAuthenticationWindowController::showAuthSheetForWindow(QWidget *parent, bool showKeychainField)
{
    QDialog *sheet = window();
    m_outlets->keychainButton->setVisible(showKeychainField);
    if (sheet->parentWidget() != parent)
        sheet->setParent(parent, sheet->windowFlags());
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

void ZUNOAuthenticationWindowController::hideAuthSheet()
{
    if (QWidget *sheet = m_window.get())
        sheet->hide();
}

QString ZUNOAuthenticationWindowController::hostText()
{
    const ZUNOTextField *field = outlets().hostField;
    return field ? field->text() : QString();
}

void ZUNOAuthenticationWindowController::authConnectClicked()
{
    if (m_isConnecting)
        return;
    const Outlets &o = outlets();
    // A line edit's text is current while it is being edited: nothing to end first.
    const QString host = hostText();
    setAuthStatus(ZUNOString::trim(host).isEmpty()
                      ? platform::localized(QStringLiteral("Authenticating..."))
                      : platform::localizedFormat(QStringLiteral("Authenticating with host %@..."), {host}));
    enableFields(false);
    m_isConnecting = true;
    o.errorIconView->hide();

    const quint64 check = ++m_lastCheck;
    m_currentCheck = check;
    const QString username = o.usernameField->text();
    const QString password = o.passwordField->text();
    if (shouldAuthNow()) {
        std::erase_if(m_checks, [](const auto &running) { return running->hasEnded(); });
        m_checks.push_back(std::make_unique<platform::TrackedTask>(
            [liveness = m_liveness, controller = QPointer(this), delegate = m_authDelegate, check, host,
             username, password](const platform::TrackedTask::Mark &mark) {
                authenticateSheetNow(mark, liveness, controller, delegate, check, host, username, password);
            }));
        return;
    }
    if (shouldAuthInBackground())
        m_authDelegate->authenticateInBackground(*this, host, username, password);
}

void ZUNOAuthenticationWindowController::authenticateSheetNow(
    const platform::TrackedTask::Mark &mark, const std::shared_ptr<Liveness> &liveness,
    QPointer<ZUNOAuthenticationWindowController> controller, ZUNOAuthenticationWindowDelegate *delegate,
    quint64 check, const QString &host, const QString &username, const QString &password)
{
    ZUNOAuthenticationWindowController *sheet = nullptr;
    {
        std::lock_guard lock(liveness->mutex);
        // Given up before it began, or nobody left to ask: the check ends unheard.
        if (mark.isCancelled() || !liveness->sheet || liveness->delegate != delegate)
            return;
        sheet = liveness->sheet;
        ++liveness->inside;
    }
    ZUNOError error;
    const bool held = delegate->authenticate(*sheet, host, username, password, &error);
    {
        std::lock_guard lock(liveness->mutex);
        --liveness->inside;
    }
    liveness->left.notify_all();
    QString message;
    if (!held)
        message = error.isNull() ? platform::localized(QStringLiteral("Unable to authenticate"))
                                 : error.localizedDescription();
    platform::RunLoop::post(controller.data(),
                            [controller, check, message] { controller->finishCheck(check, message); });
}

void ZUNOAuthenticationWindowController::authCancelClicked()
{
    cancelChecks();
    m_currentCheck = 0;
    m_closingCheck = 0;
    m_isConnecting = false;
    enableFields(true);
    hideAuthSheet();
    if (m_authDelegate)
        m_authDelegate->authCanceled(*this);
}

void ZUNOAuthenticationWindowController::updateStatusAndClose(const QString &message)
{
    const quint64 check = m_currentCheck;
    platform::RunLoop::post(
        this, [this, check, message] { finishCheck(check, message); }, platform::RunLoop::Hop::NowOnMain);
}

void ZUNOAuthenticationWindowController::finishCheck(quint64 check, const QString &message)
{
    if (check == 0 || check != m_currentCheck)
        return;
    // One outcome per check.
    m_currentCheck = 0;
    if (message.isNull())
        authenticationSucceeded(check);
    else
        authenticationFailed(message);
}

void ZUNOAuthenticationWindowController::authenticationSucceeded(quint64 check)
{
    const QString host = hostText();
    setAuthStatus(
        outlets().hostField
            ? platform::localizedFormat(QStringLiteral("Successfully authenticated with host %@..."), {host})
            : platform::localized(QStringLiteral("Successfully authenticated...")));
    storeFields();
    m_closingCheck = check;
    platform::Clock::instance().singleShot(kSuccessPauseMs, this, [this, check] {
        // Cancelled during the pause: Cancel has told the delegate already.
        if (m_closingCheck != check)
            return;
        m_closingCheck = 0;
        hideAuthSheet();
        if (m_authDelegate)
            m_authDelegate->authSucceeded(*this);
    });
}

void ZUNOAuthenticationWindowController::authenticationFailed(const QString &message)
{
    ZUNO_TRACE_ERROR(QStringLiteral("Auth Window updating after failed authentication: %1").arg(message));
    outlets().errorIconView->show();
    setAuthStatus(message);
    enableFields(true);
    m_isConnecting = false;
    if (m_authDelegate)
        m_authDelegate->authFailed(*this);
}

QString ZUNOAuthenticationWindowController::authPrompt()
{
    return outlets().authLabelField->placeholderText();
}

void ZUNOAuthenticationWindowController::setAuthPrompt(const QString &prompt)
{
    outlets().authLabelField->setPlaceholderText(prompt);
}

QString ZUNOAuthenticationWindowController::authStatus()
{
    return outlets().authLabelField->text();
}

void ZUNOAuthenticationWindowController::setAuthStatus(const QString &status)
{
    outlets().authLabelField->setText(status);
}

void ZUNOAuthenticationWindowController::focusBlankField()
{
    const Outlets &o = outlets();
    for (ZUNOTextField *field : {o.hostField, o.usernameField, o.passwordField}) {
        if (field && field->text().isEmpty()) {
            field->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void ZUNOAuthenticationWindowController::focusOnHost()
{
    if (ZUNOTextField *field = outlets().hostField)
        field->setFocus(Qt::OtherFocusReason);
}

void ZUNOAuthenticationWindowController::focusOnUsername()
{
    outlets().usernameField->setFocus(Qt::OtherFocusReason);
}

void ZUNOAuthenticationWindowController::focusOnPassword()
{
    outlets().passwordField->setFocus(Qt::OtherFocusReason);
}

void ZUNOAuthenticationWindowController::enableFields(bool enabled)
{
    const Outlets &o = outlets();
    for (QWidget *control :
         std::initializer_list<QWidget *>{o.hostField, o.usernameField, o.passwordField, o.keychainButton}) {
        if (control)
            control->setEnabled(enabled);
    }
    // A screen reader's user must reach Connect at all times.
    if (enabled || !getVoiceOverStatus())
        o.connectButton->setEnabled(enabled);
    if (enabled)
        o.authProgress->stopAnimation();
    else
        o.authProgress->startAnimation();
}

void ZUNOAuthenticationWindowController::loadFields()
{
    if (!m_persistCredentials)
        return;
    ZUNOPreferences defaults = hostDefaults();
    const QString server = defaults.stringForKey(kServerKey, QString());
    const QString lastUsername = defaults.stringForKey(kLastUsernameKey, QString());
    const Outlets &o = outlets();
    if (o.hostField && !server.isNull())
        o.hostField->setText(server);
    // The local sheet's service does not depend on the server.
    if (m_kind == Kind::Local || !server.isNull())
        fillFromKeychain(lastUsername);
    focusBlankField();
}

void ZUNOAuthenticationWindowController::fillFromKeychain(const QString &lastUsername)
{
    const ZUNOKeyChainService service(keychainServiceName());
    ZUNOError error;
    auto item = service.itemForUsername(lastUsername, &error);
    if (!item && !lastUsername.isNull())
        item = service.itemForUsername(QString(), &error);
    if (!item) {
        if (!error.isNull())
            ZUNO_TRACE_ERROR(
                QStringLiteral("Error reading from keychain: %1").arg(error.localizedDescription()));
        return;
    }
    const Outlets &o = outlets();
    o.usernameField->setText(ZUNOString::blankIfNil(item->username()));
    o.passwordField->setText(ZUNOString::blankIfNil(item->password()));
}

void ZUNOAuthenticationWindowController::storeFields()
{
    if (!m_persistCredentials)
        return;
    const Outlets &o = outlets();
    const QString host = ZUNOString::trim(ZUNOString::blankIfNil(hostText()));
    const QString username = ZUNOString::trim(o.usernameField->text());
    // The password as it was checked: blanks at its ends may be part of it.
    const QString password = o.passwordField->text();
    ZUNOPreferences defaults = hostDefaults();
    if (!host.isEmpty())
        defaults.setString(host, kServerKey);
    if (!username.isEmpty())
        defaults.setString(username, kLastUsernameKey);
    defaults.synchronize();
    if (o.keychainButton->isChecked())
        ZUNOKeyChainService(keychainServiceName()).storeUserName(username, password);
}

bool ZUNOAuthenticationWindowController::shouldAuthNow() const
{
    return m_authDelegate && m_authDelegate->implementsAuthenticate();
}

bool ZUNOAuthenticationWindowController::shouldAuthInBackground() const
{
    return m_authDelegate && m_authDelegate->implementsAuthenticateInBackground();
}

bool ZUNOAuthenticationWindowController::getVoiceOverStatus()
{
    const QVariant voiceOver = platform::PreferenceStore(QStringLiteral("com.apple.universalaccess"))
                                   .value(QStringLiteral("voiceOverOnOffKey"));
    if (voiceOver.typeId() == QMetaType::Bool && voiceOver.toBool())
        return true;
    return platform::screenReaderActive();
}

} // namespace zuno::core
