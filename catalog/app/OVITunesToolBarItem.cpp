/*
 * Turns status calls, posted notifications and page-load signals into changes of one
 * StatusItemModel and copies the result into the toolbar view. Calls and notifications pass
 * through changeModel, which carries a small closure to the main thread, runs it on m_model and
 * then calls display. Page loads take a shorter path: the hub's signals reach monitorWebStatus,
 * which changes the model directly and stops listening once the model says the load has ended. The
 * list of hub connections doubles as the listening flag, so it is filled and emptied only as a
 * whole.
 */
#include "catalog/app/OVITunesToolBarItem.h"

#include "catalog/app/OVITunesViewController.h"
#include "catalog/sdk/LocalizedStrings.h"
#include "catalog/sdk/OVWebStatusHub.h"
#include "catalog/sdk/OVWebView.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "core/ui/ZUNOProgressIndicator.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"

#include <QLabel>
#include <QPointer>
#include <optional>

using zuno::platform::Notification;
using zuno::platform::NotificationCenter;
using zuno::platform::RunLoop;

namespace ovane {

namespace {

QString loadingText()
{
    return localizedString(QStringLiteral("PROCESS_LOADING"));
}

std::optional<double> numberIn(const Notification &notification)
{
    const QVariant value = notification.userInfo.value(NotificationObjectKey);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toDouble();
}

} // namespace

OVITunesToolBarItem::OVITunesToolBarItem()
    : OVToolbarItem(ItemIdentifier), m_controller(std::make_unique<OVITunesViewController>())
{
    // The view is asked for before any outlet is used, because the outlets are null until the form
    // has been built.
    QWidget *view = m_controller->view();
    setView(view);
    m_controller->label()->setText(QStringLiteral(""));
    // Equal minimum and maximum sizes pin the item to the size the form gave its view.
    setMinSize(view->size());
    setMaxSize(view->size());
    m_controller->iconView()->setPixmap(iconNamed(QStringLiteral("status_item_icon")).pixmap(32, 32));
    zuno::core::ZUNOProgressIndicator *bar = m_controller->progressIndicator();
    bar->setStandardLook(true);
    // The bar runs from 0 to 100, so page estimates, which run from 0 to 1, are multiplied by 100
    // in monitorWebStatus before they reach the model.
    bar->setMinValue(0);
    bar->setMaxValue(100);
    display();

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(StatusLabelNotification, nullptr, this, [this](const Notification &notification) {
        const QString text = notification.userInfo.value(NotificationObjectKey).toString();
        changeModel([text](StatusItemModel &model) { model.startIndicator(text, 0); });
    });
    center.addObserver(StatusLabelClearNotification, nullptr, this, [this](const Notification &notification) {
        const QString text = notification.userInfo.value(NotificationObjectKey).toString();
        // Both steps sit in one change, so display runs once, after the second, and the started
        // state in between is never drawn.
        changeModel([text](StatusItemModel &model) {
            model.startIndicator(text, 0);
            model.stopIndicatorAndClearLabel(true);
        });
    });
    center.addObserver(StatusItemNotification, nullptr, this, [this](const Notification &notification) {
        // The percentage and the text are read here, before the hop, and captured by value, so the
        // closure no longer needs the notification when it runs.
        changeModel([percent = numberIn(notification), text = loadingText()](StatusItemModel &model) {
            model.statusStep(percent, text);
        });
    });
    // The running item's row sends the percentage it read, so that nothing here takes the item's
    // locks on the poster's thread; the queue's pane, with no unfinished row left, sends none.
    const auto itemProgress = [this](const Notification &notification) {
        changeModel(
            [percent = numberIn(notification)](StatusItemModel &model) { model.itemProgress(percent); });
    };
    center.addObserver(UpdateProgressStatusNotification, nullptr, this, itemProgress);
}

OVITunesToolBarItem::~OVITunesToolBarItem()
{
    // Cuts the hub's connections while m_model still exists; QObject's own destructor would do so
    // only after the members are gone.
    stopListeningForWebStatus();
}

// With wait set, the model is changed and drawn by the time this returns, which updateLabel relies
// on. Without it, a caller on another thread may go on before the change is made, so it must not
// read the model back straight away. The change is copied into the step and has to own what it
// uses.
void OVITunesToolBarItem::changeModel(std::function<void(StatusItemModel &)> change, bool wait)
{
    auto step = [this, change] {
        change(m_model);
        display();
    };
    if (!wait) {
        RunLoop::post(this, step, RunLoop::Hop::NowOnMain);
        return;
    }
    // The item may be destroyed before the main thread gets to the step; the QPointer is then null
    // and the step is skipped.
    RunLoop::runOnMainThreadAndWait([self = QPointer(this), step] {
        if (self)
            step();
    });
}

void OVITunesToolBarItem::display()
{
    // The outlets all come from the same form, so this one check stands for the icon and the bar
    // as well.
    QLabel *label = m_controller->label();
    if (!label)
        return;
    label->setText(m_model.text());
    label->setVisible(m_model.labelVisible());
    m_controller->iconView()->setVisible(m_model.iconVisible());
    zuno::core::ZUNOProgressIndicator *bar = m_controller->progressIndicator();
    bar->setIndeterminate(m_model.barIndeterminate());
    bar->setDoubleValue(m_model.barValue());
    if (m_model.barAnimating())
        bar->startAnimation();
    bar->setVisible(m_model.barVisible());
}

void OVITunesToolBarItem::updateLabel(const QString &text)
{
    changeModel([text](StatusItemModel &model) { model.updateLabel(text); }, true);
}

void OVITunesToolBarItem::startIndicatorWithInfo(const QVariantMap &info)
{
    // A missing "Percent" becomes -1, which stays distinct from a given 0. For example, a map
    // holding only "Message" = "Copying" ends as startIndicator("Copying", -1). A missing
    // "Message" gives a null text, which leaves the current one in place.
    const double percent =
        info.contains(QStringLiteral("Percent")) ? info.value(QStringLiteral("Percent")).toDouble() : -1.0;
    startIndicatorWithString(info.value(QStringLiteral("Message")).toString(), percent);
}

void OVITunesToolBarItem::stopIndicatorAndClearLabel(bool clearLabel)
{
    changeModel([clearLabel](StatusItemModel &model) { model.stopIndicatorAndClearLabel(clearLabel); });
}

void OVITunesToolBarItem::setTextLabel(const QString &text)
{
    changeModel([text](StatusItemModel &model) { model.setTextLabel(text); });
}

void OVITunesToolBarItem::startIndicatorWithString(const QString &text, double percent)
{
    changeModel([text, percent](StatusItemModel &model) { model.startIndicator(text, percent); });
}

void OVITunesToolBarItem::startProgressBarPercent(double percent)
{
    changeModel([percent](StatusItemModel &model) { model.startProgressBarPercent(percent); });
}

void OVITunesToolBarItem::moveProgressBarTo(double target)
{
    changeModel([target](StatusItemModel &model) { model.moveProgressBarTo(target); });
}

void OVITunesToolBarItem::resetProgressBar()
{
    changeModel([](StatusItemModel &model) { model.resetProgressBar(); });
}

void OVITunesToolBarItem::stopIndicatorAndClearLabelValue(const QVariant &clearLabel)
{
    stopIndicatorAndClearLabel(clearLabel.toBool());
}

void OVITunesToolBarItem::testProgAndLabel()
{
    changeModel([](StatusItemModel &model) { model.testProgAndLabel(); });
}

void OVITunesToolBarItem::startListeningForWebStatus()
{
    // Off the main thread the call posts itself again, so m_webConnections is read and filled on
    // the main thread. The check for existing connections comes after that hop: two quick calls
    // from a worker still make one set, where a second set would handle each signal twice.
    if (!RunLoop::isMainThread()) {
        RunLoop::post(this, [this] { startListeningForWebStatus(); });
        return;
    }
    if (isListeningForWebStatus())
        return;
    OVWebStatusHub &hub = OVWebStatusHub::instance();
    // A load that starts reports a first estimate of 0.1; a finished one reports 0.
    m_webConnections.push_back(connect(&hub, &OVWebStatusHub::progressStarted, this,
                                       [this](OVWebView *) { monitorWebStatus(0.1); }));
    // A signal without a view counts as an estimate of 0, the same value a finished load reports.
    m_webConnections.push_back(
        connect(&hub, &OVWebStatusHub::progressEstimateChanged, this,
                [this](OVWebView *view) { monitorWebStatus(view ? view->estimatedProgress() : 0.0); }));
    m_webConnections.push_back(connect(&hub, &OVWebStatusHub::progressFinished, this,
                                       [this](OVWebView *) { monitorWebStatus(0.0); }));
}

void OVITunesToolBarItem::stopListeningForWebStatus()
{
    for (const QMetaObject::Connection &connection : m_webConnections)
        disconnect(connection);
    // Emptying the list makes isListeningForWebStatus false again, without which a later start
    // would return early and connect nothing.
    m_webConnections.clear();
}

// Must run on the main thread, since it changes and draws the model without changeModel's hop. An
// estimate of 0.1 reaches the model as 10. Once the model reports the end, the connections are
// dropped, and further loads go unreported until startListeningForWebStatus is called again.
void OVITunesToolBarItem::monitorWebStatus(double estimatedProgress)
{
    const bool ended = m_model.webProgress(estimatedProgress * 100.0, loadingText());
    display();
    if (ended)
        stopListeningForWebStatus();
}

} // namespace ovane
