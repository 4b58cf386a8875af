/*
 * Drives one queue row from the item's callbacks to its final status text. Item callbacks set
 * atomic flags and lock-guarded fields on the calling thread, then queue the view changes through
 * onMainThread. A normal run goes from runProcess through notifyChange and notifyProgressChange to
 * processEnded, then finishProcess, an optional zoom to full, and reallyFinishProcess, which shows
 * the outcome and can start the next row. The cancel button enters the same ending through
 * safeKill, after a question if the row is running and not pending. The name and icon reach the
 * view in bindWithCell, which the pane calls repeatedly. Code that needs both locks takes the
 * pane's before the row's.
 */
#include "catalog/engine/InstallerQueueProcessBinder.h"

#include "catalog/engine/InstallerQueueCell.h"
#include "catalog/engine/InstallerQueueRowHost.h"
#include "catalog/engine/InstallerQueueRowRunner.h"
#include "catalog/engine/OVDeployableObject.h"
#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/DialogPanelController.h"
#include "catalog/sdk/LocalizedStrings.h"
#include "catalog/sdk/OVMainPluginInterface.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "core/ZUNOProgressUpdater.h"
#include "core/ui/ZUNOBusyIndicator.h"
#include "core/ui/ZUNOView.h"
#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "platform/Trace.h"

#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QToolButton>

#include <algorithm>

namespace ovane {

using zuno::ZUNOError;
using zuno::platform::NotificationCenter;
using zuno::platform::RunLoop;

namespace {

constexpr int BarSteps = 1000; // the bar's range: a tenth of a percent per step

// The row view lays its parts out by the row's frame rules whenever it is resized.
class RowView : public zuno::core::ZUNOView {
public:
    using ZUNOView::ZUNOView;
    // Empty until createBackingView fills it in, so resizeEvent tests it before the call.
    std::function<void()> layout;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        ZUNOView::resizeEvent(event);
        if (layout)
            layout();
    }
};

// A QProgressBar whose minimum and maximum are both 0 draws as busy. The bars here keep a minimum
// of 0, so the maximum alone decides.
bool isIndeterminate(const QProgressBar &bar)
{
    return bar.maximum() == 0;
}

// The status line's grey and red: its small text stays readable on the pane's white (contrast
// 5.7:1 and 5.6:1, where the plain grey and red give 2.6:1 and 4:1).
const QColor StatusGrey(0x66, 0x66, 0x66);
const QColor StatusRed(0xc6, 0x28, 0x28);

void setTextColour(QLabel &label, const QColor &colour)
{
    // Inside the table a label draws with Text rather than WindowText.
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    label.setPalette(palette);
}

// A handle whose release must not run where the item's own threads are being ended.
template <typename T> void releaseOnMainThread(std::shared_ptr<T> handle)
{
    // The closure does nothing when run; it just carries the handle to the main thread, so that
    // this reference is dropped there. A null handle posts nothing.
    if (handle)
        RunLoop::runOnMainThread([handle = std::move(handle)] {});
}

// Without services this answers false, so the cancel button stays available.
bool policyTerminationDisabled()
{
    auto *services = AppServices::instance();
    return services && services->disablePolicyTermination();
}

} // namespace

// Construction has two steps because weak handles to the row exist only once make_shared has
// returned; the constructor cannot hook up callbacks itself. The item must not be null, since the
// constructor reads its image at once.
std::shared_ptr<InstallerQueueProcessBinder>
InstallerQueueProcessBinder::initWithProcess(std::shared_ptr<OVDeployableObject> item)
{
    auto row = std::make_shared<InstallerQueueProcessBinder>(Token{}, std::move(item));
    std::weak_ptr<InstallerQueueProcessBinder> weak = row;
    // The row holds the item and the item holds this callback, so a strong capture would form a
    // cycle and neither would ever be freed.
    row->m_process->setNotifyProgress([weak](zuno::core::ZUNOProgressUpdater &) {
        if (const auto self = weak.lock())
            self->notifyProgressChange();
    });
    row->m_process->setNotifyChange([weak](OVDeployableObject &) {
        if (const auto self = weak.lock())
            self->notifyChange();
    });
    // The button is also the connection's context object, so the connection ends with the button.
    QObject::connect(row->m_cancelButton, &QToolButton::clicked, row->m_cancelButton, [weak] {
        if (const auto self = weak.lock())
            self->safeKill();
    });
    row->observeDownloadsWindow();
    return row;
}

InstallerQueueProcessBinder::InstallerQueueProcessBinder(Token, std::shared_ptr<OVDeployableObject> item)
    : m_process(std::move(item))
{
    m_image = m_process->image();
    // An item that already has an icon counts as updated, and notifyChange then leaves that icon
    // alone.
    m_imageWasUpdated = !m_image.isNull();
    createBackingView();
    // Made on the main thread: the waiting look is there at once.
    showWaitingLook(*this);
}

InstallerQueueProcessBinder::~InstallerQueueProcessBinder()
{
    // The tokens were kept for this: without the removal the centre would go on holding handlers
    // for a row that has gone.
    for (const auto token : m_observers)
        NotificationCenter::defaultCenter().removeObserver(token);
    if (m_myCell)
        m_myCell->setBackingView(nullptr);
    // The pointer is null if the view was already destroyed along with a parent widget, which
    // prevents a double delete. The closure captures the bare view because the row's members no
    // longer exist once the destructor is done.
    if (auto *view = m_backingView.data())
        RunLoop::post(
            view, [view] { delete view; }, RunLoop::Hop::NowOnMain);
}

// Both handlers hop to the main thread, since the indicators and m_indicatorsStopped belong to it.
// This needs weak_from_this, so it runs after construction.
void InstallerQueueProcessBinder::observeDownloadsWindow()
{
    std::weak_ptr<InstallerQueueProcessBinder> weak = weak_from_this();
    auto &centre = NotificationCenter::defaultCenter();
    m_observers.push_back(centre.addObserver(HideDownloadsWindowNotification, nullptr, [weak](const auto &) {
        if (const auto self = weak.lock())
            self->onMainThread([](auto &row) { row.stopIndeterminateIndicators(); });
    }));
    m_observers.push_back(centre.addObserver(ShowDownloadsWindowNotification, nullptr, [weak](const auto &) {
        if (const auto self = weak.lock())
            self->onMainThread([](auto &row) { row.startIndeterminateIndicators(); });
    }));
}

void InstallerQueueProcessBinder::onMainThread(std::function<void(InstallerQueueProcessBinder &)> change)
{
    // The weak handle given to post guards the captured this. It is empty during construction,
    // which is why the constructor calls showWaitingLook directly.
    RunLoop::post(weak_from_this(), [this, change = std::move(change)] {
        // The view goes with the pane's table when the pane goes first.
        if (m_backingView)
            change(*this);
    });
}

void InstallerQueueProcessBinder::setMaster(std::weak_ptr<InstallerQueueRowRunner> master)
{
    m_master = std::move(master);
}

std::shared_ptr<InstallerQueueRowRunner> InstallerQueueProcessBinder::master() const
{
    return m_master.lock();
}

// For a 340 by 35 row this gives x 40, y 0, 300 wide and 23 high: right of the icon and clear of
// the bottom 12 pixels.
QRect InstallerQueueProcessBinder::calculateLabelLocation(const QRect &frame)
{
    return {frame.x() + 40, frame.y(), frame.width() - 40, frame.height() - 12};
}

QRect InstallerQueueProcessBinder::calculateProgressBarLocation(const QRect &frame)
{
    // 250 wide and 50 from the row's right edge, which it follows; in a row narrower than
    // 340 it begins where the name does instead, right of the icon place, and narrows.
    const int right = frame.width() - 50;
    // At width 340 the bar runs from 40 to 290, and at 500 from 200 to 450, both 250 wide. At 300
    // the left edge is held at 40 and the right is 250, leaving 210.
    const int left = std::max(40, frame.width() - 300);
    return {frame.x() + left, frame.y() + frame.height() - 21, right - left, 20};
}

QRect InstallerQueueProcessBinder::calculateButtonLocation(const QRect &frame)
{
    // In a 340 by 35 row the button is at x 310, y 9, which is 20 pixels beyond the bar's right
    // end at 290.
    return {frame.x() + frame.width() - 30, frame.y() + frame.height() - 26, 16, 16};
}

QRect InstallerQueueProcessBinder::calculateDisplayViewLocation(const QRect &frame)
{
    // In a row 35 high the icon is at y 5 and ends at x 30, leaving 10 pixels before the name.
    return {frame.x() + 5, frame.y() + frame.height() - 30, 25, 25};
}

void InstallerQueueProcessBinder::createBackingView()
{
    auto *view = new RowView;
    // This is the narrowest width at which the bar still gets its full 250 pixels.
    view->resize(340, 35);
    m_backingView = view;
    // Labels take no input; left enabled so that they keep their colours. Their text sits at
    // the top of their place, above the bar.
    m_labelView = new QLabel(view);
    m_labelView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextColour(*m_labelView, Qt::black);
    m_progressIndicator = new QProgressBar(view);
    m_progressIndicator->setTextVisible(false);
    // Busy until showBar receives a percentage from 0 up to, but not including, 100.
    m_progressIndicator->setRange(0, 0);
    m_statusLabelView = new QLabel(view);
    m_statusLabelView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextColour(*m_statusLabelView, StatusGrey);
    QFont small = m_statusLabelView->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_statusLabelView->setFont(small);
    m_statusLabelView->hide();
    m_cancelButton = new QToolButton(view);
    m_cancelButton->setAutoRaise(true);
    if (auto *services = AppServices::instance())
        m_cancelButton->setIcon(QPixmap::fromImage(services->imageNamed(QStringLiteral("cancelButton"))));
    m_cancelButton->setIconSize(QSize(16, 16));
    m_cancelButton->setVisible(!policyTerminationDisabled());
    auto *spinner = new zuno::core::ZUNOBusyIndicator(view);
    spinner->setFixedSize(25, 25);
    spinner->startAnimation();
    // The spinner holds the icon's place until bindWithCell replaces it with a label showing the
    // item's image.
    m_displayView = spinner;
    // The bar and the status text share one rectangle because the looks show one and hide the
    // other. m_displayView is read at each layout, so an icon that has replaced the spinner is
    // placed correctly too.
    view->layout = [this] {
        const QRect frame = m_backingView->rect();
        m_labelView->setGeometry(calculateLabelLocation(frame));
        m_progressIndicator->setGeometry(calculateProgressBarLocation(frame));
        m_statusLabelView->setGeometry(calculateProgressBarLocation(frame));
        m_cancelButton->setGeometry(calculateButtonLocation(frame));
        m_displayView->setGeometry(calculateDisplayViewLocation(frame));
    };
    // The first layout is done by hand, so the parts have their places before any resize event
    // arrives.
    view->layout();
}

qint64 InstallerQueueProcessBinder::entityID() const
{
    return m_process->entityId();
}

QString InstallerQueueProcessBinder::entityType() const
{
    return m_process->classDisplayName();
}

QImage InstallerQueueProcessBinder::image() const
{
    return read(m_image);
}

// This touches neither image flag. An icon already on display therefore stays until
// m_imageWasDisplayed is cleared, and the item's first own image can still replace this one in
// notifyChange.
void InstallerQueueProcessBinder::setImage(const QImage &image)
{
    std::lock_guard lock(m_monitor);
    m_image = image;
}

QString InstallerQueueProcessBinder::label() const
{
    return read(m_label);
}

// Changes the stored name alone; the view takes it at the next showSettledLabel. A later
// notifyChange overwrites it if the item has a different, non-null name.
void InstallerQueueProcessBinder::setLabel(const QString &label)
{
    std::lock_guard lock(m_monitor);
    m_label = label;
}

std::optional<ZUNOError> InstallerQueueProcessBinder::error() const
{
    return read(m_error);
}

std::shared_ptr<InstallerQueueCell> InstallerQueueProcessBinder::myCell() const
{
    return read(m_myCell);
}

QString InstallerQueueProcessBinder::fallbackLabel() const
{
    // An item of type "X" with id 12 becomes "Ovane X #12".
    return QStringLiteral("Ovane %1 #%2").arg(entityType()).arg(entityID());
}

// Static with a row argument, so that the constructor can call it directly and changeToWaitingLook
// can pass it to onMainThread.
void InstallerQueueProcessBinder::showWaitingLook(InstallerQueueProcessBinder &row)
{
    row.m_progressIndicator->hide();
    row.m_statusLabelView->setText(localizedString(QStringLiteral("PROCESS_WAITING")));
    row.m_statusLabelView->show();
}

void InstallerQueueProcessBinder::changeToWaitingLook()
{
    // The flag changes at once on the calling thread while the view follows later, so decisions
    // about the queue must read the flag and not the view.
    m_isWaiting = true;
    onMainThread(&InstallerQueueProcessBinder::showWaitingLook);
}

void InstallerQueueProcessBinder::changeToInProgressLook()
{
    m_isWaiting = false;
    onMainThread([](auto &row) {
        row.m_statusLabelView->hide();
        row.m_statusLabelView->clear();
        row.m_progressIndicator->show();
    });
}

// The order of the tests decides the text. An item whose message equals the localized cancel text
// counts as cancelled even if an error is stored; otherwise an error outranks m_wasKilled, so a
// killed row that also reported an error shows as failed. The key is returned untranslated because
// changeToCompletedLook compares it.
InstallerQueueProcessBinder::Outcome InstallerQueueProcessBinder::completedOutcome()
{
    const QString cancelled = localizedString(QStringLiteral("PROCESS_CANCELLED"));
    const auto logCancel = [this] {
        AppServices::log(QStringLiteral("Policy \"%1\" was cancelled by the user.").arg(label()));
    };
    if (m_process->errorMsg() == cancelled) {
        logCancel();
        return {QStringLiteral("PROCESS_CANCELLED"), StatusRed};
    }
    if (error()) {
        // The lock covers the test and the assignment together, so a name that arrives from
        // another thread is not overwritten by the fallback.
        std::lock_guard lock(m_monitor);
        if (m_label.isNull())
            m_label = fallbackLabel();
        return {QStringLiteral("PROCESS_FAILED"), StatusRed};
    }
    if (m_wasKilled) {
        logCancel();
        return {QStringLiteral("PROCESS_CANCELLED"), StatusRed};
    }
    return {QStringLiteral("PROCESS_SUCCEEDED"), StatusGrey};
}

void InstallerQueueProcessBinder::changeToCompletedLook()
{
    m_isWaiting = false;
    const Outcome outcome = completedOutcome();
    const QString date = QLocale::system().toString(zuno::platform::Clock::instance().now().toLocalTime(),
                                                    QLocale::ShortFormat);
    const QString text = QStringLiteral("%1, %2").arg(date, localizedString(outcome.key));
    // The status line has room for the outcome alone: why the row failed is its tool tip.
    const auto failure = error();
    const QString reason = failure && outcome.key == QLatin1String("PROCESS_FAILED")
                               ? failure->localizedDescription()
                               : QString();
    // Where termination is disabled the button starts hidden. Once the row has ended there is
    // nothing left to stop, so it appears and can be used to remove the row.
    const bool showButton = policyTerminationDisabled();
    onMainThread([text, reason, colour = outcome.colour, showButton](auto &row) {
        // No table refresh follows a row's end, so the name it settles on then (a failed
        // row's fallback, an item's name that came without a fetch) is shown here.
        const QString itemName = row.m_process->name();
        {
            std::lock_guard lock(row.m_monitor);
            row.showSettledLabel(itemName, true);
        }
        row.m_progressIndicator->hide();
        row.m_statusLabelView->setText(text);
        row.m_statusLabelView->setToolTip(reason);
        setTextColour(*row.m_statusLabelView, colour);
        row.m_statusLabelView->show();
        if (showButton)
            row.m_cancelButton->show();
    });
}

// The flags are set before the item can run, because its callbacks read them: processPending, for
// one, ignores a row that still counts as waiting or finished.
void InstallerQueueProcessBinder::runProcess()
{
    changeToInProgressLook();
    m_wasKilled = false;
    m_hasFinished = false;
    m_isPending = false;
    std::weak_ptr<InstallerQueueProcessBinder> weak = weak_from_this();
    m_process->setNotifyCompleted([weak](const std::optional<ZUNOError> &error) {
        if (const auto self = weak.lock())
            self->processEnded(error);
    });
    m_process->setNotifyPending([weak] {
        if (const auto self = weak.lock())
            self->processPending();
    });
    // The closure shares ownership of the item, so the item survives until its run even if the row
    // goes first.
    RunLoop::runOnMainThread([item = m_process] { item->run(); });
}

void InstallerQueueProcessBinder::notifyChange()
{
    const QImage itemImage = m_process->image();
    const QString itemName = m_process->name();
    {
        // The queue handle and the pane are declared before paneLock, so the lock is released
        // before they go. With no runner or pane, paneLock stays empty and the row's lock is
        // enough.
        const auto queue = master();
        const auto pane = queue ? queue->rowHost() : nullptr;
        std::unique_lock<std::recursive_mutex> paneLock;
        if (pane)
            paneLock = std::unique_lock(pane->monitor());
        std::lock_guard lock(m_monitor);
        // The item's image is taken once. Clearing m_imageWasDisplayed makes the next bindWithCell
        // put it on screen, even over a default image.
        if (!m_imageWasUpdated && !itemImage.isNull()) {
            m_image = itemImage;
            m_imageWasUpdated = true;
            m_imageWasDisplayed = false;
        }
        if (!itemName.isNull() && m_label != itemName)
            m_label = itemName;
    }
    // Called after the block above has released both locks, as notifyProgressChange requires.
    notifyProgressChange();
}

void InstallerQueueProcessBinder::notifyProgressChange()
{
    // Read and reported with no lock of the queue held: the percentage takes the progress
    // model's lock, and the notification carries it, so that its observers (the status item)
    // read nothing of the item while the poster is inside the queue.
    const double percentage = m_process->percentComplete();
    const float percent = float(percentage);
    const auto updater = m_process->progressUpdater();
    const bool reporting = m_process->isExecuting() || (updater && updater->isStarted());
    // Stored for bindWithCell, which uses it to judge when to stop waiting for a name and icon.
    m_processProgress = percent;
    // A pending row still moves its own bar but reports nothing.
    if (!m_isPending && reporting)
        NotificationCenter::defaultCenter().post(UpdateProgressStatusNotification, m_process.get(),
                                                 {{NotificationObjectKey, percentage}});
    // The value is captured, so the bar shows the percentage read by this call and the main thread
    // need not ask the item again.
    onMainThread([percent](auto &row) { row.showBar(percent); });
}

void InstallerQueueProcessBinder::showBar(float percent)
{
    if (percent >= 0.0f && percent < 100.0f) {
        m_progressIndicator->setRange(0, BarSteps);
        // 37.5 percent becomes step 375 of 1000.
        m_progressIndicator->setValue(qRound(percent * BarSteps / 100.0f));
        return;
    }
    // Reached for values below 0, such as the initial -10, and for 100 or more. The range 0 to 0
    // animates; while the indicators are stopped, 0 to 1 gives a still, empty bar. reset leaves
    // the value below the minimum, which startIndeterminateIndicators relies on.
    m_progressIndicator->setRange(0, m_indicatorsStopped ? 1 : 0);
    m_progressIndicator->reset();
}

void InstallerQueueProcessBinder::bindWithCell(InstallerQueueCell &cell)
{
    // The item's name is read before the row's lock, and the services are asked for the
    // default image after it.
    const QString itemName = m_process->name();
    bool wantsDefaultImage = false;
    {
        std::lock_guard lock(m_monitor);
        if (!m_backingView)
            return;
        m_myCell = std::make_shared<InstallerQueueCell>();
        cell.setBackingView(m_backingView);
        // Past 50 percent, or after more than 200 earlier binds, the row settles for the fallback
        // name and default icon. The count rises at the end of a bind, so the 202nd is the first
        // to see 201.
        const bool giveUpWaiting = m_processProgress > 50.0f || m_monitorCount > 200;
        if (!m_image.isNull() && !m_imageWasDisplayed) {
            auto *icon = new QLabel(m_backingView);
            icon->setGeometry(calculateDisplayViewLocation(m_backingView->rect()));
            icon->setScaledContents(true);
            icon->setPixmap(QPixmap::fromImage(m_image));
            icon->show();
            // The old spinner or icon is deleted before its pointer is overwritten; otherwise it
            // would remain in the view beneath the new label.
            delete m_displayView.data();
            m_displayView = icon;
            m_imageWasDisplayed = true;
        } else if (m_image.isNull() && giveUpWaiting) {
            wantsDefaultImage = true;
        }
        showSettledLabel(itemName, giveUpWaiting);
        ++m_monitorCount;
    }
    auto *services = AppServices::instance();
    if (!wantsDefaultImage || !services)
        return;
    // The image is tested again under the lock, since the item's own may have arrived during the
    // lookup. The default is displayed by the next bind, and m_imageWasUpdated stays false so that
    // a real icon can still replace it.
    const QImage image = services->imageNamed(DefaultItemImageName);
    std::lock_guard lock(m_monitor);
    if (m_image.isNull())
        m_image = image;
}

void InstallerQueueProcessBinder::showSettledLabel(const QString &itemName, bool giveUpWaiting)
{
    if (m_label.isNull() && !itemName.isNull())
        m_label = itemName;
    else if (m_label.isNull() && giveUpWaiting)
        m_label = fallbackLabel();
    // Equal text is skipped, because this runs at every bind and an unchanged label needs no new
    // text.
    if (!m_label.isNull() && m_label != m_labelView->text())
        m_labelView->setText(m_label);
}

void InstallerQueueProcessBinder::processEnded(const std::optional<ZUNOError> &error)
{
    // The error is stored before finishProcess, which reads it to choose between the dialog, the
    // zoom and the final text.
    if (error) {
        std::lock_guard lock(m_monitor);
        m_error = error;
    }
    m_isPending = false;
    finishProcess();
}

// A pending row gives up its turn: the runner may start another row while this one waits for its
// end. The flag is set before startNextProcess, so the row already reads as pending when the
// runner acts.
void InstallerQueueProcessBinder::processPending()
{
    m_wasActive = !m_isWaiting && !m_hasFinished;
    if (!m_wasActive)
        return;
    m_isPending = true;
    if (const auto queue = master())
        queue->startNextProcess();
}

void InstallerQueueProcessBinder::finishProcess()
{
    // Recorded here because reallyFinishProcess sets m_hasFinished before it needs the answer. A
    // waiting row that is cancelled gets false, and so does a second finish of the same row, so
    // neither moves the runner on.
    m_wasActive = !m_isWaiting && !m_hasFinished;
    auto *services = AppServices::instance();
    if (!m_wasKilled && services) {
        RunLoop::runOnMainThread([services] {
            if (const auto plugin = services->ovanePlugin())
                plugin->reloadPolicyXML();
        });
    }
    m_isPending = false;
    if (const auto failure = error()) {
        const QString description = failure->localizedDescription();
        AppServices::log(
            QStringLiteral("Error executing %1 \"%2\"\n%3").arg(entityType(), label(), description));
        zuno::platform::writeTrace(
            QStringLiteral("ERROR"), "-[InstallerQueueProcessBinder finishProcess]", 192,
            QStringLiteral("%1 %2 failed with: %3").arg(entityType(), label(), description));
        // A reported error opens a dialog. One found below in the item's output is just stored,
        // and shows as the failed status and its tool tip.
        showErrorDialog(*failure);
    } else if (const QString text = m_process->parseErrorMessage(); !text.isEmpty()) {
        std::lock_guard lock(m_monitor);
        m_error = ZUNOError::withMessage(ItemErrorDomain, ItemOutputErrorCode, text);
    }
    {
        std::lock_guard lock(m_monitor);
        // An extra reference to the item, kept across the zoom and handed to the main thread at
        // the end of reallyFinishProcess.
        m_finishHold = m_process;
    }
    zoomOrFinish();
}

// The zoom is for a successful row whose progress model has started. Otherwise the second half
// runs at once on the calling thread, as no callback would come from a missing or idle model.
void InstallerQueueProcessBinder::zoomOrFinish()
{
    const auto updater = m_process->progressUpdater();
    if (error() || m_wasKilled || !updater || !updater->isStarted()) {
        reallyFinishProcess();
        return;
    }
    updater->zoomTo100PercentAndNotify([weak = weak_from_this()](zuno::core::ZUNOProgressUpdater &) {
        auto self = weak.lock();
        if (!self)
            return;
        self->reallyFinishProcess();
        // The last handle on the row (and so on its item and this progress model) must not go
        // on the tick thread.
        releaseOnMainThread(std::move(self));
    });
}

void InstallerQueueProcessBinder::showErrorDialog(const ZUNOError &error)
{
    auto *services = AppServices::instance();
    if (!services)
        return;
    DialogRequest request;
    request.heading =
        localizedString(QStringLiteral("HEADING_ENCOUNTERED_PROBLEM")).arg(services->appTitle());
    // A timeout shows the error's own text, a policy error gets its own heading and names the
    // item, and any other code gets the generic body under the default heading.
    if (error.code() == ItemTimeoutErrorCode) {
        request.message = error.localizedDescription();
    } else if (error.code() == ItemPolicyErrorCode) {
        request.heading = localizedString(QStringLiteral("POLICY_RUN_ERROR_HEADING"));
        request.message = localizedString(QStringLiteral("FAILED_TO_RUN")).arg(m_process->nameForMessages());
    } else {
        request.message = localizedString(QStringLiteral("BODY_GENERIC_PROBLEM"));
    }
    request.buttonTitle = QStringLiteral("OK");
    request.hideOnClick = true;
    request.reason = DialogPanelReason::ItemFailed;
    if (auto *controller = dynamic_cast<DialogPanelButtonAction *>(services))
        request.delegate = DialogPanelButtonAction::unowned(controller);
    RunLoop::runOnMainThread([services, request] { services->dialog_panel()->show(request); });
}

void InstallerQueueProcessBinder::reallyFinishProcess()
{
    m_hasFinished = true;
    changeToCompletedLook();
    const auto queue = master();
    if (const auto pane = queue ? queue->rowHost() : nullptr)
        pane->notificationHelper();
    stop();
    if (const auto updater = m_process->progressUpdater())
        updater->stop();
    // m_wasActive comes from finishProcess. Since m_hasFinished is already true here, working it
    // out at this point would give false every time and the queue would stall.
    if (m_wasActive && !m_isPending && queue)
        queue->startNextProcess();
    std::shared_ptr<OVDeployableObject> hold;
    {
        std::lock_guard lock(m_monitor);
        // Swapped out under the lock and released outside it, so the item's destructor cannot run
        // while the row is locked.
        hold.swap(m_finishHold);
    }
    releaseOnMainThread(std::move(hold));
}

void InstallerQueueProcessBinder::stop()
{
    m_isStopped.exchange(true);
}

void InstallerQueueProcessBinder::kill()
{
    m_process->kill();
    m_process->complete();
}

// A row without a runner does nothing. The running row is stopped or asks first, and its removal
// is not done here; any other row is ended if it had not finished, then hidden and taken out of
// the queue.
void InstallerQueueProcessBinder::safeKill()
{
    const auto queue = master();
    if (!queue)
        return;
    if (queue->isRunningProcess(*this)) {
        {
            // The question names the row, so an empty label gets the fallback first.
            std::lock_guard lock(m_monitor);
            if (m_label.isEmpty())
                m_label = fallbackLabel();
        }
        // A pending row stops without a question, and without touching the shared panel,
        // which may be showing another item's dialog.
        if (m_isPending) {
            stopConfirmed();
            return;
        }
        auto *services = AppServices::instance();
        if (!services)
            return;
        DialogRequest request;
        request.heading = localizedString(QStringLiteral("HEADING_STOP_PROCESS")).arg(label());
        request.message = localizedString(QStringLiteral("BODY_STOP_PROCESS")).arg(label());
        request.buttonTitle = QStringLiteral("No");
        // "Yes" takes the cancel place, and buttonClicked treats button 0 as yes. Exchanging the
        // two titles would need that test changed as well.
        request.cancelTitle = QStringLiteral("Yes");
        request.reason = DialogPanelReason::StopItem;
        // The panel stays up on a click because buttonClicked hides it after reading which button
        // was used.
        request.hideOnClick = false;
        request.delegate = shared_from_this();
        m_askingToStop = true;
        services->dialog_panel()->show(request);
        return;
    }
    // A row still waiting is ended as cancelled; one already finished keeps its outcome and is
    // merely removed.
    if (!m_hasFinished) {
        m_wasKilled = true;
        finishProcess();
    }
    if (m_backingView)
        m_backingView->hide();
    // The temporary handle keeps the row alive during the removal. It may be the last one, so
    // nothing may touch the row after this call.
    queue->removeMe(shared_from_this());
}

void InstallerQueueProcessBinder::buttonClicked(QObject *, int reason)
{
    if (reason != DialogPanelReason::StopItem)
        return;
    auto *services = AppServices::instance();
    auto *panel = services ? services->dialog_panel() : nullptr;
    if (!panel)
        return;
    // Read before the panel is hidden and before stopConfirmed, which can open another dialog.
    const bool yes = panel->lastClickedButton() == 0;
    // Only the row's own question goes; another item's dialog stays up for its answer.
    if (std::exchange(m_askingToStop, false))
        panel->hide();
    if (yes)
        stopConfirmed();
}

void InstallerQueueProcessBinder::stopConfirmed()
{
    // Set before the kill, because the item's complete may lead back into processEnded; the ending
    // must then already see a killed row, and skip the policy reload and the zoom.
    m_wasKilled = true;
    kill();
    finishProcess();
}

void InstallerQueueProcessBinder::mouseEntered(QEnterEvent *)
{
    // Hovering reveals the button, except while the item is executing and termination is disabled.
    m_cancelButton->setVisible(!(policyTerminationDisabled() && m_process->isExecuting()));
}

void InstallerQueueProcessBinder::mouseExited(QEvent *)
{
    m_cancelButton->hide();
}

void InstallerQueueProcessBinder::startIndeterminateIndicators()
{
    m_indicatorsStopped = false;
    // A bar showing a real percentage has a maximum of 1000 and is left alone. The still bar, with
    // maximum 1 and a value below 0, turns busy again.
    if (m_progressIndicator->maximum() <= 1 && m_progressIndicator->value() < 0)
        m_progressIndicator->setRange(0, 0);
    // Once an icon has replaced the spinner the cast gives null and there is nothing to animate.
    if (auto *spinner = qobject_cast<zuno::core::ZUNOBusyIndicator *>(m_displayView))
        spinner->startAnimation();
}

void InstallerQueueProcessBinder::stopIndeterminateIndicators()
{
    // The flag outlasts this call: a showBar that arrives while the window is hidden then picks
    // the still range instead of restarting the animation.
    m_indicatorsStopped = true;
    if (isIndeterminate(*m_progressIndicator)) {
        m_progressIndicator->setRange(0, 1);
        m_progressIndicator->reset();
    }
    if (auto *spinner = qobject_cast<zuno::core::ZUNOBusyIndicator *>(m_displayView))
        spinner->stopAnimation();
}

} // namespace ovane
