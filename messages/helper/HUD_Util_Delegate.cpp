/*
 * Runs one message window from its options to its result. awakeFromNib copies the options into
 * members, and the steps after it fill the controls, size and place the window and start the
 * countdown from those members. A button click, the end of the countdown or the closing of the
 * window then hands ResultSink a number, as text and as exit status. Buttons, icon, popup and
 * progress bar are switched by whether their option strings are null, so an empty string is not
 * the same as null here.
 */
#include "messages/helper/HUD_Util_Delegate.h"

#include "messages/helper/ChangeCounterLabel.h"
#include "messages/helper/DelayOptions.h"
#include "messages/helper/FrontWindow.h"
#include "messages/helper/ResultSink.h"
#include "messages/helper/TempReader.h"
#include "messages/helper/TextAlignment.h"
#include "messages/helper/WindowPlacement.h"
#include "platform/StringValues.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cstdio>

namespace zuno::helper {

namespace {

// makeWindowCountdown sets a prompt in every case, so this text is the one shown, not the equal
// default inside ChangeCounterLabel.
const QString kDefaultPrompt = QStringLiteral("Please make selection in ");

// A button's number from an option: 1 or 2, else 0.
int buttonNumber(qint64 value)
{
    return value == 1 || value == 2 ? int(value) : 0;
}

// The icon at the size of its frame in the screen's pixels, so that it stays sharp at a scale
// above 100 %; a vector image is drawn at that size rather than scaled from its own.
QPixmap iconPixmap(const QString &path, const QLabel *frame)
{
    const qreal ratio = frame->devicePixelRatioF();
    // A 64 by 64 frame at a ratio of 2 asks for 128 by 128 pixels; the ratio set on the pixmap
    // below makes them cover 64 by 64 again.
    const QSize target = frame->size() * ratio;
    QImageReader reader(path);
    if (reader.supportsOption(QImageIOHandler::ScaledSize) && reader.size().isValid())
        reader.setScaledSize(reader.size().scaled(target, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull())
        return QPixmap();
    // A format that cannot scale while reading arrives at its own size, so the image is fitted to
    // the target here in either case.
    QPixmap pixmap = QPixmap::fromImage(image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QRect mainScreenFrame(const Placement &placement, const CocoaRect &window)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screenFrame(placement, window, screen->geometry(), screen->availableGeometry());
}

} // namespace

HUD_Util_Delegate::HUD_Util_Delegate(const HelperDefaults &args, WindowResource resource, QObject *parent)
    : QObject(parent), m_args(args), m_window(std::make_unique<MessageWindow>(resource))
{
    for (int tag : {1, 2})
        connect(m_window->button(tag), &QPushButton::clicked, this, [this, tag] { buttonClicked(tag); });
}

HUD_Util_Delegate::~HUD_Util_Delegate() = default;

void HUD_Util_Delegate::awakeFromNib()
{
    setDefaults();
    initialize();
    // The size is settled before the place, because placeWindow works from the window's width.
    resizeWindow();
    placeWindow();
    // Only 0 means no timeout; a negative number counts as time already used up.
    if (m_timeout != 0)
        makeWindowCountdown();
    // placeWindow only notes that the window is centred and leaves the move to this step.
    if (m_isCentered)
        m_window->move(mainScreenFrame(Placement{true}, m_window->layout().window).topLeft());
    m_canBecomeVisibleWithoutLogin = m_showDelayOptions.isNull();
}

void HUD_Util_Delegate::applicationDidFinishLaunching()
{
    showInFront(*m_window);
    // No control is focused at first; Tab reaches the buttons and the popup.
    m_window->setFocus(Qt::ActiveWindowFocusReason);
    m_window->setWillClose([this] { windowWillClose(); });
}

void HUD_Util_Delegate::setDefaults()
{
    m_windowPosition = m_args.stringForKey(QStringLiteral("windowPosition"));
    m_title = m_args.stringForKey(QStringLiteral("title"));
    m_heading = m_args.stringForKey(QStringLiteral("heading"));
    m_description = m_args.stringForKey(QStringLiteral("description"));
    m_icon = m_args.stringForKey(QStringLiteral("icon"));
    m_imageWidth = platform::StringValues::clampToInt(m_args.integerForKey(QStringLiteral("iconSize")));
    m_buttonLabel1 = m_args.stringForKey(QStringLiteral("button1"));
    m_buttonLabel2 = m_args.stringForKey(QStringLiteral("button2"));
    m_defaultButton = buttonNumber(m_args.integerForKey(QStringLiteral("defaultButton")));
    m_cancelButton = buttonNumber(m_args.integerForKey(QStringLiteral("cancelButton")));
    m_showDelayOptions = m_args.stringForKey(QStringLiteral("showDelayOptions"));
    // A plain "0" counts as no popup, so the results stay those of the buttons alone; "0 300" is
    // still a list of two choices.
    if (m_showDelayOptions == QLatin1String("0"))
        m_showDelayOptions = QString();
    m_alignDescription = m_args.stringForKey(QStringLiteral("alignDescription"));
    m_alignHeading = m_args.stringForKey(QStringLiteral("alignHeading"));
    m_alignCountdown = m_args.stringForKey(QStringLiteral("alignCountdown"));
    m_timeout = platform::StringValues::clampToInt(m_args.integerForKey(QStringLiteral("timeout")));
    // Without a timeout there is nothing to count, so both ways of showing the countdown are off
    // when it is 0.
    m_showCountdown = m_args.boolForKey(QStringLiteral("countdown")) && m_timeout != 0;
    m_countdownInDescription = m_args.boolForKey(QStringLiteral("countdownInDescription")) && m_timeout != 0;
    m_countdownPrompt = m_args.stringForKey(QStringLiteral("countdownPrompt"));
    // Only a null prompt gets the default; an empty one shows the bare time.
    if (m_countdownPrompt.isNull())
        m_countdownPrompt = kDefaultPrompt;
    m_modalWindowLevel = m_args.boolForKey(QStringLiteral("modalWindowLevel"));
    m_progressBarFile = m_args.stringForKey(QStringLiteral("progressBarFile"));
    m_progressBarType = m_args.stringForKey(QStringLiteral("progressBarType"));
}

void HUD_Util_Delegate::initialize()
{
    if (!m_description.isNull())
        m_window->textField()->setText(m_description);
    if (!m_icon.isNull()) {
        // This only tests the icon, to report a file that cannot be shown; the picture itself is
        // drawn by resizeWindow.
        QImageReader reader(m_icon);
        if (!reader.canRead())
            std::fprintf(stderr, "zunoHelper: cannot show the icon %s: %s\n", qPrintable(m_icon),
                         qPrintable(reader.errorString()));
    }
    if (!m_title.isNull())
        m_window->setWindowTitle(m_title);
    if (!m_heading.isNull())
        m_window->textHeader()->setText(m_heading);

    for (int tag : {2, 1}) {
        QPushButton *button = m_window->button(tag);
        const QString &label = tag == 1 ? m_buttonLabel1 : m_buttonLabel2;
        if (!label.isNull()) {
            button->setText(label);
            continue;
        }
        button->setEnabled(false);
        button->hide();
    }

    if (!m_showDelayOptions.isNull()) {
        // Both lists and the popup share their indexes: the title in row i belongs to
        // m_delayNumbers[i], which buttonClicked relies on. Sorting or filtering one of them alone
        // would return the wrong delay.
        m_delayNumbers = parseStringForInt(m_showDelayOptions);
        m_delayStrings = convertToStrings(m_delayNumbers);
        m_window->delayOptionsBox()->clear();
        m_window->delayOptionsBox()->addItems(m_delayStrings);
    } else {
        m_window->delayOptionsBox()->hide();
    }

    // One key per button: a button named by both options answers Escape.
    const int returnButton = m_defaultButton == m_cancelButton ? 0 : m_defaultButton;
    if (returnButton != 0)
        m_window->button(returnButton)->setDefault(true);
    m_window->setKeyButtons(returnButton, m_cancelButton);

    applyAlignment(m_window->textField(), m_alignDescription);
    applyAlignment(m_window->textHeader(), m_alignHeading);
    applyAlignment(m_window->timeoutCounter(), m_alignCountdown);

    // A bar needs both the file and the type. sizeRuleInput makes the same test, and the two must
    // agree, or room is kept for a hidden bar.
    if (!m_progressBarFile.isNull() && !m_progressBarType.isNull()) {
        m_progressReader =
            new TempReader(m_window->progressBar(), m_progressBarFile, m_progressBarType, this);
        m_progressReader->startProgressBar();
    } else {
        m_window->progressBar()->hide();
    }
}

// Describes the message to the size rule: text lengths in UTF-16 units, with 0 for null, and which
// controls are shown. contentNeeds takes its conditions from here too, so both sizing steps see
// the same controls.
SizeRuleInput HUD_Util_Delegate::sizeRuleInput() const
{
    SizeRuleInput input;
    input.headingLength = int(m_heading.size());
    input.descriptionLength = int(m_description.size());
    // The heading is tested for empty but the buttons for null, so a button with an empty label
    // still counts as shown, just as initialize leaves it visible.
    input.hasHeading = !m_heading.isEmpty();
    input.hasIcon = !m_icon.isNull();
    // The image is never larger than the screen: the rule's arithmetic and the window's
    // frames hold no size beyond it.
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    // On a desktop of 1920 by 1040 an icon size of 5000 becomes 1040.
    input.iconSize = std::min({m_imageWidth, screen.width(), screen.height()});
    input.hasButton1Label = !m_buttonLabel1.isNull();
    input.hasButton2Label = !m_buttonLabel2.isNull();
    input.showCountdown = m_showCountdown;
    input.hasProgressBar = !m_progressBarFile.isNull() && !m_progressBarType.isNull();
    input.hasDelayOptions = !m_showDelayOptions.isNull();
    return input;
}

// Measures what the texts need in the labels' real fonts: the heading's width on one line, and the
// description's height as a function, since wrapping makes it depend on the width. It needs the
// ruled layout to know where the lower controls end.
ContentNeeds HUD_Util_Delegate::contentNeeds(const ResourceLayout &ruled) const
{
    const SizeRuleInput input = sizeRuleInput();
    ContentNeeds needs;
    if (input.hasHeading) {
        const QLabel *heading = m_window->textHeader();
        const QMargins margins = heading->contentsMargins();
        needs.headingWidth = float(QFontMetricsF(heading->font()).horizontalAdvance(m_heading) +
                                   margins.left() + margins.right() + 2 * heading->margin());
    }
    if (!m_description.isEmpty()) {
        const QLabel *description = m_window->textField();
        // The function keeps a pointer to the label, so it must not be used after the window is
        // gone. The width is cut to whole pixels, 300.7 to 300, so the text is not measured with
        // more room than it has.
        needs.descriptionHeight = [description](float width) {
            return float(description->heightForWidth(int(width)));
        };
    }
    needs.hasIcon = input.hasIcon;
    // With y growing upwards, the floor rises to the highest top edge of the shown controls: tops
    // at 40 and 64 give at least 64.
    const auto raise = [&needs](bool shown, const CocoaRect &frame) {
        if (shown)
            needs.floor = std::max(needs.floor, frame.top());
    };
    // With the time in the description, the counter's own label is not written and takes no room.
    raise(input.showCountdown && !m_countdownInDescription, ruled.countdown);
    raise(input.hasDelayOptions, ruled.delayPopup);
    raise(input.hasProgressBar, ruled.progressBar);
    raise(input.hasButton1Label, ruled.button1);
    raise(input.hasButton2Label, ruled.button2);
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    needs.screenWidth = float(screen.width());
    needs.screenHeight = float(screen.height());
    return needs;
}

void HUD_Util_Delegate::resizeWindow()
{
    // The qualifier picks the free function, which this method's own name would otherwise hide.
    const ResourceLayout ruled = helper::resizeWindow(m_window->layout(), sizeRuleInput());
    m_window->applyLayout(growToContent(ruled, contentNeeds(ruled)));
    // The pixmap is made to the size of the image's frame, so the layout must be applied first.
    if (!m_icon.isNull())
        m_window->imageField()->setPixmap(iconPixmap(m_icon, m_window->imageField()));
}

void HUD_Util_Delegate::placeWindow()
{
    m_isCentered = false;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const CocoaRect &window = m_window->layout().window;
    const Placement placement =
        helper::placeWindow(m_windowPosition, float(screen.width()), float(screen.height()), window.width);
    m_isCentered = placement.isCentered;
    if (!m_isCentered)
        m_window->move(mainScreenFrame(placement, window).topLeft());
    // The modal option wins over the popup. Level1 and Shielding both end as staying on top in
    // applyWindowLevel; only a window with the popup and without the modal option can be covered
    // by others.
    if (m_modalWindowLevel)
        m_windowLevel = WindowLevel::Level1;
    else if (m_showDelayOptions.isNull())
        m_windowLevel = WindowLevel::Shielding;
    else
        m_windowLevel = WindowLevel::Resource;
    applyWindowLevel();
}

void HUD_Util_Delegate::applyWindowLevel()
{
    // Qt hides a visible window when its flags change, so this has to happen before
    // applicationDidFinishLaunching shows it.
    m_window->setWindowFlag(Qt::WindowStaysOnTopHint, m_windowLevel != WindowLevel::Resource);
}

void HUD_Util_Delegate::makeWindowCountdown()
{
    QLabel *field = m_countdownInDescription ? m_window->textField() : m_window->timeoutCounter();
    m_counter = new ChangeCounterLabel(
        field, m_timeout, [this] { timeoutEnded(); }, this);
    // Both are set before the start, which writes the first text at once. In the description, the
    // description itself is the prompt and its first "%@" becomes the time.
    m_counter->setCountInPrompt(m_countdownInDescription);
    m_counter->setPromptMessage(m_countdownInDescription ? m_description : m_countdownPrompt);
    // With neither display option the timeout still runs, only unseen.
    if (m_showCountdown || m_countdownInDescription)
        m_counter->start();
    else
        m_counter->startWithoutLabel();
}

void HUD_Util_Delegate::timeoutEnded()
{
    // The end of the time acts as a button: the default one, else the first that has a label, else
    // 243. The default button counts even when it is hidden for lack of a label, because
    // buttonClicked is called directly.
    if (m_defaultButton != 0)
        buttonClicked(m_defaultButton);
    else if (!m_buttonLabel1.isNull())
        buttonClicked(1);
    else if (!m_buttonLabel2.isNull())
        buttonClicked(2);
    else
        ResultSink::instance().finish(QStringLiteral("243"), 243);
}

void HUD_Util_Delegate::buttonClicked(int tag)
{
    // Without the popup, button 1 gives 0, the usual status for success, and button 2 gives 2.
    if (m_showDelayOptions.isNull()) {
        const int result = tag == 1 ? 0 : tag;
        ResultSink::instance().finish(QString::number(result), result);
        return;
    }
    const int index = m_window->delayOptionsBox()->currentIndex();
    // The last digit is the button and the rest the seconds: button 2 with 300 chosen gives 3002,
    // whose exit status is 186. Button 1 with "Start now" gives 1, not 0 as without the popup. The
    // product is made in 64 bits because ten times an int can overflow.
    const qint64 result = tag + 10 * qint64(platform::StringValues::intValue(m_delayNumbers.value(index)));
    // The exit status keeps the low 8 bits, as the system's does.
    ResultSink::instance().finish(QString::number(result), int(result & 0xff));
}

void HUD_Util_Delegate::windowWillClose()
{
    // As text, 239 and 243 cannot come from a button: without the popup a button gives 0 or 2, and
    // with it a number from 0 seconds up ends in 1 or 2.
    ResultSink::instance().finish(QStringLiteral("239"), 239);
}

} // namespace zuno::helper
