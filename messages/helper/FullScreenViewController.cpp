/*
 * Fills one screen's window from the options and shows it in two stages. awakeFromNib reads the
 * options into members before initialize puts them into the labels; applicationDidFinishLaunching
 * then shows the window and, on the main screen, takes the input grab. Key presses come back
 * through the handler set in the constructor, where Control-Q ends the run.
 */
#include "messages/helper/FullScreenViewController.h"

#include "messages/helper/FrontWindow.h"
#include "messages/helper/ResultSink.h"
#include "messages/helper/TextAlignment.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>

namespace zuno::helper {

FullScreenViewController::FullScreenViewController(const HelperDefaults &args, const QRect &screenRect,
                                                   bool mainScreen, QObject *parent)
    : QObject(parent), m_args(args), m_screenRect(screenRect), m_mainScreen(mainScreen),
      m_window(std::make_unique<FullScreenWindow>())
{
    // The controller owns the window, so the captured pointer stays valid for as long as the
    // window can call it.
    m_window->setKeyDown([this](const QKeyEvent &event) { return keyDown(event); });
}

FullScreenViewController::~FullScreenViewController() = default;

void FullScreenViewController::awakeFromNib()
{
    lockScreen();
    setDefaults();
    initialize();
}

// Each controller locks the main display; the main screen's window holds the capture.
void FullScreenViewController::lockScreen()
{
    m_capturesDisplay = m_mainScreen;
}

void FullScreenViewController::setDefaults()
{
    m_heading = m_args.stringForKey(QStringLiteral("heading"));
    m_description = m_args.stringForKey(QStringLiteral("description"));
    m_icon = m_args.stringForKey(QStringLiteral("icon"));
    m_alignDescription = m_args.stringForKey(QStringLiteral("alignDescription"));
    m_alignHeading = m_args.stringForKey(QStringLiteral("alignHeading"));
}

void FullScreenViewController::initialize()
{
    applyAlignment(m_window->desc(), m_alignDescription);
    applyAlignment(m_window->head(), m_alignHeading);
    m_window->desc()->setText(m_description);
    m_window->head()->setText(m_heading);
    m_window->setGeometry(m_screenRect);

    QLabel *large = m_window->largeImageView();
    large->hide();
    if (m_icon.isNull())
        return;
    // A file that gives no picture is treated like a missing icon: the texts stay and no image is
    // shown.
    const QPixmap image(m_icon);
    if (image.isNull())
        return;
    // The picture fits inside the screen with its proportions kept: 1000 by 500 on a 1920 by 1080
    // screen becomes 1920 by 960. The small image is hidden so that the icon does not appear
    // twice.
    if (m_args.boolForKey(QStringLiteral("fullScreenIcon"))) {
        large->setPixmap(image.scaled(m_screenRect.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        large->show();
        m_window->image()->hide();
        return;
    }
    m_window->image()->setPixmap(
        image.scaled(m_window->image()->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void FullScreenViewController::applicationDidFinishLaunching()
{
    showInFront(*m_window);
    // Only an X server lets a window capture the display: every key and click comes to it.
    if (!m_capturesDisplay || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // Qt lets only a visible widget grab the mouse, so the grabs come after the window is shown.
    m_window->grabKeyboard();
    m_window->grabMouse();
}

bool FullScreenViewController::keyDown(const QKeyEvent &event)
{
    // Other modifiers may be held as well, so Control-Shift-Q also matches. False sends the key on
    // to the window's default handling.
    if (!(event.modifiers() & Qt::ControlModifier) || !cmdQWasHit(event))
        return false;
    ResultSink::instance().finish(QString(), 0);
    return true;
}

bool FullScreenViewController::cmdQWasHit(const QKeyEvent &event)
{
    return event.key() == Qt::Key_Q;
}

} // namespace zuno::helper
