#include "catalog/sdk/DialogPanelController.h"

#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/DialogPanelAction.h"
#include "platform/RunLoop.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace ovane {

using zuno::platform::RunLoop;

namespace {

constexpr int imageSide = 64;
constexpr int textWidth = 340;

// A value the caller left unset takes the held one; a set value becomes the held one.
template <typename T> void settle(T &value, T &holder)
{
    if (value.isNull())
        value = holder;
    else
        holder = value;
}

template <typename T> void settle(std::optional<T> &value, T &holder)
{
    if (value)
        holder = *value;
    else
        value = holder;
}

// Button titles are plain text: an ampersand is shown, not taken as a shortcut marker.
QString buttonText(const QString &title)
{
    return QString(title).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QLabel *textLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Texts come from the server, the page and the daemon: never read them as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFixedWidth(textWidth);
    return label;
}

} // namespace

DialogPanelController::DialogPanelController(AppServices &services, QObject *parent)
    : QObject(parent), m_services(services), m_imageHolder(services.imageNamed(ApplicationIconName))
{
    buildPanel();
}

DialogPanelController::~DialogPanelController() = default;

void DialogPanelController::buildPanel()
{
    // A floating panel: a tool window above the others that does not block the application.
    // Its title bar has no close button: a dialog ends by its buttons or by hide().
    m_panel = std::make_unique<QDialog>(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint |
                                                     Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_panel->setModal(false);
    m_panel->setWindowTitle(m_services.appTitle());
    m_panel->installEventFilter(this);

    m_imageCell = new QLabel(m_panel.get());
    m_imageCell->setFixedSize(imageSide, imageSide);
    m_imageCell->setAlignment(Qt::AlignCenter);
    m_heading = textLabel(m_panel.get());
    QFont headingFont = m_heading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() + 1);
    m_heading->setFont(headingFont);
    m_message = textLabel(m_panel.get());

    m_helpButton = new QPushButton(QStringLiteral("?"), m_panel.get());
    m_canelButton = new QPushButton(m_panel.get());
    m_button = new QPushButton(m_panel.get());
    m_helpButton->setAutoDefault(false);
    m_canelButton->setAutoDefault(false);
    m_button->setDefault(true);
    m_helpButton->hide();
    m_canelButton->hide();
    connect(m_button, &QPushButton::clicked, this, [this] { buttonClicked(m_button); });
    connect(m_canelButton, &QPushButton::clicked, this, [this] { buttonClicked(m_canelButton); });
    connect(m_helpButton, &QPushButton::clicked, this, [this] { helpButtonClicked(m_helpButton); });

    auto *texts = new QVBoxLayout;
    texts->addWidget(m_heading);
    texts->addWidget(m_message);
    texts->addStretch();
    auto *content = new QHBoxLayout;
    content->setSpacing(16);
    content->addWidget(m_imageCell, 0, Qt::AlignTop);
    content->addLayout(texts);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_helpButton);
    buttons->addStretch();
    buttons->addWidget(m_canelButton);
    buttons->addWidget(m_button);
    auto *panelLayout = new QVBoxLayout(m_panel.get());
    panelLayout->setSizeConstraint(QLayout::SetFixedSize);
    panelLayout->setContentsMargins(20, 20, 20, 16);
    panelLayout->setSpacing(16);
    panelLayout->addLayout(content);
    panelLayout->addLayout(buttons);

    showImage(m_imageHolder);
}

void DialogPanelController::showImage(const QImage &image)
{
    m_imageCell->setPixmap(QPixmap::fromImage(
        image.scaled(imageSide, imageSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

template <typename T> T DialogPanelController::read(const T &member) const
{
    std::lock_guard lock(m_mutex);
    return member;
}

template <typename T> void DialogPanelController::write(T &member, T value)
{
    // The value it replaces goes with the parameter, after the lock: it may be the last handle
    // of an answering object.
    std::lock_guard lock(m_mutex);
    std::swap(member, value);
}

void DialogPanelController::setImage(const QImage &image)
{
    write(m_imageHolder, image);
}

void DialogPanelController::setHeading(const QString &heading)
{
    write(m_headingHolder, heading);
}

void DialogPanelController::setMessage(const QString &message)
{
    AppServices::log(message);
    write(m_messageHolder, message);
}

void DialogPanelController::setButtonTitle(const QString &title)
{
    write(m_buttonTitleHolder, title);
}

void DialogPanelController::setCancelButtonTitle(const QString &title)
{
    write(m_cancelTitleHolder, title);
}

QImage DialogPanelController::imageHolder() const
{
    return read(m_imageHolder);
}

QString DialogPanelController::headingHolder() const
{
    return read(m_headingHolder);
}

QString DialogPanelController::messageHolder() const
{
    return read(m_messageHolder);
}

QString DialogPanelController::buttonTitleHolder() const
{
    return read(m_buttonTitleHolder);
}

QString DialogPanelController::cancelTitleHolder() const
{
    return read(m_cancelTitleHolder);
}

int DialogPanelController::reason() const
{
    return read(m_reason);
}

void DialogPanelController::setReason(int reason)
{
    write(m_reason, reason);
}

bool DialogPanelController::hideOnClick() const
{
    return read(m_hideOnClick);
}

void DialogPanelController::setHideOnClick(bool hideOnClick)
{
    write(m_hideOnClick, hideOnClick);
}

std::shared_ptr<DialogPanelButtonAction> DialogPanelController::delegate() const
{
    std::lock_guard lock(m_mutex);
    if (m_delegate || !m_onScreen)
        return m_delegate;
    return m_onScreen->delegate;
}

void DialogPanelController::setDelegate(std::shared_ptr<DialogPanelButtonAction> delegate)
{
    write(m_delegate, std::move(delegate));
}

bool DialogPanelController::isActive() const
{
    std::lock_guard lock(m_mutex);
    return m_onScreen != nullptr;
}

void DialogPanelController::show()
{
    showCompleted(DialogRequest(), true);
}

void DialogPanelController::show(const DialogRequest &request)
{
    if (!request.message.isNull())
        AppServices::log(request.message);
    showCompleted(request, false);
}

DialogRequest DialogPanelController::completed(DialogRequest request, bool withHeldDelegate)
{
    std::lock_guard lock(m_mutex);
    settle(request.image, m_imageHolder);
    settle(request.heading, m_headingHolder);
    settle(request.message, m_messageHolder);
    settle(request.buttonTitle, m_buttonTitleHolder);
    settle(request.reason, m_reason);
    settle(request.hideOnClick, m_hideOnClick);
    if (request.cancelTitle.isNull())
        request.cancelTitle = m_cancelTitleHolder;
    m_cancelTitleHolder = QString();
    if (withHeldDelegate)
        request.delegate = std::move(m_delegate);
    return request;
}

void DialogPanelController::showCompleted(DialogRequest request, bool withHeldDelegate)
{
    // The values are taken on the caller's thread, so that what it set is what it shows even
    // when another thread prepares a dialog before the main thread gets to this one.
    DialogRequest whole = completed(std::move(request), withHeldDelegate);
    RunLoop::runOnMainThreadAndWait([this, &whole] {
        enqueue(std::move(whole));
        presentNextIfFree();
    });
}

void DialogPanelController::enqueue(DialogRequest request)
{
    std::lock_guard lock(m_mutex);
    if (request.reason == DialogPanelReason::FatalQuit)
        m_waiting.push_front(std::move(request));
    else
        m_waiting.push_back(std::move(request));
}

void DialogPanelController::presentNextIfFree()
{
    // A dialog shown by an answering object during a click waits for the click to end, so
    // that the click's last steps do not change the new dialog.
    if (m_clickDepth > 0)
        return;
    DialogRequest next;
    {
        std::lock_guard lock(m_mutex);
        if (m_onScreen || m_waiting.empty())
            return;
        m_onScreen = std::make_unique<DialogRequest>(std::move(m_waiting.front()));
        m_waiting.pop_front();
        next = *m_onScreen;
    }
    present(next);
}

void DialogPanelController::present(const DialogRequest &request)
{
    m_lastClickedButton = -1;
    showImage(request.image);
    m_heading->setText(request.heading);
    m_message->setText(request.message);
    m_button->setText(buttonText(request.buttonTitle));
    m_canelButton->setText(buttonText(request.cancelTitle));
    m_canelButton->setVisible(!request.cancelTitle.isNull());
    centre();
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    m_button->setFocus(Qt::OtherFocusReason);
    QApplication::beep();
}

void DialogPanelController::centre()
{
    m_panel->adjustSize();
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = m_panel->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    m_panel->move(frame.topLeft());
}

void DialogPanelController::hide()
{
    RunLoop::runOnMainThreadAndWait([this] {
        hidePanel();
        presentNextIfFree();
    });
}

void DialogPanelController::hidePanel()
{
    m_panel->hide();
    // Let go after the lock: the dialog may hold the last handle of its answering object (a
    // catalog item, whose end waits for its worker, which may be showing a dialog here).
    std::unique_ptr<DialogRequest> gone;
    std::lock_guard lock(m_mutex);
    gone.swap(m_onScreen);
}

void DialogPanelController::buttonClicked(QObject *sender)
{
    m_lastClickedButton = sender == m_button ? 1 : 0;
    std::shared_ptr<DialogPanelButtonAction> answering;
    int reason = 0;
    bool hides = false;
    {
        std::lock_guard lock(m_mutex);
        answering = m_onScreen ? m_onScreen->delegate : nullptr;
        reason = m_onScreen ? *m_onScreen->reason : m_reason;
        hides = !answering || *m_onScreen->hideOnClick;
        if (hides)
            m_hideOnClick = false;
    }
    ++m_clickDepth;
    if (hides)
        hidePanel();
    if (answering) {
        answering->buttonClicked(sender, reason);
        // The answering object serves one dialog: the next click on this one reaches nobody.
        std::lock_guard lock(m_mutex);
        if (m_onScreen)
            m_onScreen->delegate.reset();
    }
    m_services.dialogPanelDeactivated();
    m_canelButton->hide();
    --m_clickDepth;
    presentNextIfFree();
}

void DialogPanelController::helpButtonClicked(QObject *)
{
    int reason = 0;
    {
        std::lock_guard lock(m_mutex);
        reason = m_onScreen ? *m_onScreen->reason : m_reason;
    }
    const QString address = DialogPanelAction::urlForErrorReason(reason);
    if (address.isNull())
        return;
    m_services.loadWebpageInCurrentPlugin(address);
    write(m_hideOnClick, false);
    hidePanel();
    presentNextIfFree();
}

bool DialogPanelController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_panel.get())
        return false;
    // A dialog ends by its buttons or by hide(): closing the window or pressing Escape would
    // take it away without an answer, and its answering object would wait for ever.
    if (event->type() == QEvent::Close) {
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::KeyPress)
        return static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
    return false;
}

} // namespace ovane
