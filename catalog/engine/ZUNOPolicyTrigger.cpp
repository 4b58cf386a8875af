/*
 * Asks the daemon to run one policy or patch policy and turns its answers into the row's state,
 * texts and outcome. run() arms the updater and the timer and registers for answers before the
 * request goes out. started() then records the process, and outputData() stores each chunk and
 * hands its lines to notifyReceivedLine(). A run ends through finished(), handleError(), or
 * handlePolicyError() followed by complete(). The stored output and the queue share m_outputMutex,
 * while the step count, process id and error flag are atomics. parseErrorMessage() gives a reason
 * only while that flag is up.
 */
#include "catalog/engine/ZUNOPolicyTrigger.h"

#include "catalog/engine/ZUNOBinaryCommunication.h"
#include "catalog/engine/ZUNOPolicyOutput.h"
#include "catalog/engine/ZUNOPolicyOutputTranslator.h"
#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/DialogPanelController.h"
#include "catalog/sdk/LocalizedStrings.h"
#include "catalog/sdk/OVStatusItemInterface.h"
#include "core/ZUNOProgressUpdater.h"
#include "daemonlink/ZUNODaemonMessages.h"
#include "platform/RunLoop.h"
#include "platform/Trace.h"

#include <QCoreApplication>

namespace ovane {

namespace dl = zuno::daemonlink;
using zuno::ZUNOError;
using zuno::platform::RunLoop;

namespace {

const QString RestartToken = QStringLiteral("ZUNO_TOKEN_RESTART_REQUIRED");
const QString ClockSkewReport = QStringLiteral("The epoch on the VRQ is more than");

// The client tool found the computer's clock too far off: the panel is made ready with the
// warning, not shown.
void prepareClockSkewDialog()
{
    // The wait keeps the order: the panel is filled before the output handling goes on to the
    // line's status text.
    RunLoop::runOnMainThreadAndWait([] {
        auto *services = AppServices::instance();
        if (!services)
            return;
        auto *panel = services->dialog_panel();
        panel->setHeading(
            localizedString(QStringLiteral("HEADING_ENCOUNTERED_PROBLEM")).arg(services->appTitle()));
        panel->setMessage(localizedString(QStringLiteral("BODY_CLOCKSKEW_PROBLEM")));
        panel->setButtonTitle(QStringLiteral("OK"));
        panel->setReason(DialogPanelReason::FatalQuit);
        panel->setHideOnClick(true);
    });
}

} // namespace

std::shared_ptr<ZUNOPolicyTrigger> ZUNOPolicyTrigger::fromUrl(const QString &link)
{
    std::shared_ptr<ZUNOPolicyTrigger> item(new ZUNOPolicyTrigger);
    item->setMaxRunRetries(1);
    // The link has to be set before parameters() is read below, since "entity" and "kesmar" come
    // from it.
    item->setOvUrl(link);
    // Only the exact "patchpolicy" makes a patch; another value, or no entity, gives a plain
    // policy. Entity type and request type must change together.
    const bool patch = item->parameters().value(QStringLiteral("entity")) == QLatin1String("patchpolicy");
    item->setEntityType(patch ? dl::PatchEntity : dl::PolicyEntity);
    item->setRequestType(patch ? dl::ApplyPatchRequest : dl::TriggerPolicyRequest);
    item->setRequiresKesmar(linkBoolValue(item->parameters(), QStringLiteral("kesmar")));
    return item;
}

// Without a link the id, entity type and request type are set by hand, and the retry limit and
// kesmar flag keep their defaults.
std::shared_ptr<ZUNOPolicyTrigger> ZUNOPolicyTrigger::withID(qint64 id)
{
    std::shared_ptr<ZUNOPolicyTrigger> item(new ZUNOPolicyTrigger);
    item->setEntityId(id);
    item->setEntityType(dl::PolicyEntity);
    item->setRequestType(dl::TriggerPolicyRequest);
    return item;
}

bool ZUNOPolicyTrigger::isPatch() const
{
    return entityType() == dl::PatchEntity;
}

// Gives an empty text both before the first chunk and after cleanup().
QString ZUNOPolicyTrigger::policyOutputData() const
{
    std::lock_guard lock(m_outputMutex);
    return m_policyOutputData.value_or(QString());
}

std::shared_ptr<void> ZUNOPolicyTrigger::operationQueue() const
{
    std::lock_guard lock(m_outputMutex);
    return m_operationQueue;
}

void ZUNOPolicyTrigger::setOperationQueue(std::shared_ptr<void> queue)
{
    // The queue replaced goes with the parameter, after the lock: its end waits for its workers.
    std::lock_guard lock(m_outputMutex);
    std::swap(m_operationQueue, queue);
}

void ZUNOPolicyTrigger::run()
{
    setWaitingForStart(true);
    startProgressUpdater();
    startFeedbackTimer();
    // Registering comes before the request goes out: a quick answer would otherwise find no
    // listener.
    registerForDaemonResponses();
    auto *services = AppServices::instance();
    const auto link = services ? services->zunoBinaryCommunication() : nullptr;
    if (!link)
        return;
    const qint64 pid = QCoreApplication::applicationPid();
    if (isPatch())
        link->notifyDaemonOfPatchRequest(entityId(), pid);
    else
        link->notifyDaemonOfPolicyRequest(entityId(), pid);
}

void ZUNOPolicyTrigger::started(const QVariantMap &response)
{
    stopFeedbackTimer();
    m_processId = dl::ZUNODaemonMessages::integerValue(response.value(dl::ProcessIdKey));
    // A patch's output is not searched for step markers, so it gets a single segment here, which
    // finished() moves past.
    if (isPatch())
        checkProgressSegments(1);
    setWaitingForStart(false);
    setExecuting(true);
}

void ZUNOPolicyTrigger::outputData(const QVariantMap &response)
{
    const QString data = response.value(dl::DataKey).toString();
    {
        // The lock covers the append alone. The line handling below may wait for the main thread,
        // which would block for good if it were asking for policyOutputData() meanwhile.
        std::lock_guard lock(m_outputMutex);
        m_policyOutputData = m_policyOutputData.value_or(QString()) + data;
    }
    // Each chunk is split by itself: a line written across two chunks counts as two.
    const QStringList lines = data.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Empty pieces are dropped: "a\n\nb\n" leads to two calls, for "a" and "b".
    for (const QString &line : lines)
        notifyReceivedLine(line);
}

void ZUNOPolicyTrigger::notifyReceivedLine(const QString &line)
{
    AppServices::logDebug(QStringLiteral("STDOUT: %1").arg(line));
    auto *services = AppServices::instance();
    // Both tokens are looked for anywhere in the raw line, and the restart comes first: a line
    // holding both would not prepare the clock warning.
    if (line.contains(RestartToken)) {
        if (services)
            services->setRequiresRestart(true);
    } else if (line.contains(ClockSkewReport)) {
        prepareClockSkewDialog();
    }
    // The translator compares beginnings, so an indented line would match no entry if its leading
    // blanks stayed.
    const QString trimmed = policyoutput::trimLeadingWhitespace(line);
    const QString status =
        ZUNOPolicyOutputTranslator().translate(trimmed, policyoutput::nameFromOutput(trimmed, name()));
    // A line that matches no entry has an empty status, which goes to the label all the same.
    if (auto *item = itunesToolBarItem())
        RunLoop::runOnMainThread([item, status] { item->updateLabel(status); });
    if (!isPatch())
        processOutputSteps(trimmed);
}

void ZUNOPolicyTrigger::processOutputSteps(const QString &line)
{
    const auto markers = policyoutput::stepMarkers(line);
    const auto updater = progressUpdater();
    for (const auto &marker : markers) {
        m_numberOfSteps = marker.count;
        checkProgressSegments(marker.count);
        if (!updater)
            continue;
        // Steps count from 1 and segments from 0. At index 0 a marker for step 1 moves nothing (0
        // > 0 fails) and step 2 moves on (1 > 0); a repeated step 2 at index 1 stays, as 1 > 1
        // fails.
        std::lock_guard lock(updater->monitor());
        // One move per marker, however far the step jumped.
        if (marker.step - 1 > 0 && marker.step - 1 > updater->currentProgressSegmentIdx())
            updater->nextSegment();
    }
}

void ZUNOPolicyTrigger::finished()
{
    if (const auto updater = isPatch() ? progressUpdater() : nullptr)
        updater->nextSegment();
    setExecuting(false);
    m_processId = 0;
    if (m_policyDidError)
        sendCompleted(ZUNOError(ItemErrorDomain, ItemPolicyErrorCode));
    else
        sendCompleted(std::nullopt);
    // Has to follow sendCompleted(): it clears the flag and the output that parseErrorMessage()
    // needs, so a listener asking for the reason during the completion would get none.
    cleanup();
    removeObservers();
}

void ZUNOPolicyTrigger::cleanup()
{
    m_policyDidError = false;
    setInstallError(std::nullopt);
    std::lock_guard lock(m_outputMutex);
    m_policyOutputData.reset();
}

void ZUNOPolicyTrigger::handleError(const ZUNOError &error)
{
    // The message depends on whether the client tool is installed, not on the error, whose own
    // description goes to the trace alone. The completion carries the timeout code whichever error
    // came.
    const QString message =
        localizedString(clientToolInstalled() ? QStringLiteral("Wait a minute and try again.")
                                              : QStringLiteral("This computer is not managed."));
    setErrorMsg(message);
    ZUNO_TRACE_ERROR(QStringLiteral("%1: %2").arg(message, error.localizedDescription()));
    setExecuting(false);
    m_processId = 0;
    sendCompleted(ZUNOError::withMessage(ItemErrorDomain, ItemTimeoutErrorCode, message));
    removeObservers();
}

void ZUNOPolicyTrigger::handlePolicyError(const ZUNOError &error)
{
    m_policyDidError = true;
    // The row's failure text when the output names none (a run that could not start wrote
    // nothing).
    setInstallError(error);
    // The agent tells the error once the run's output is all out: the reason is the row's.
    displayErrorPopup(localizedString(QStringLiteral("POLICY_INSTALL_ERROR_HEADING")),
                      localizedString(QStringLiteral("FAILED_TO_INSTALL")).arg(nameForMessages()),
                      failureText());
    // This path does not call cleanup(), so the flag and the output stay for parseErrorMessage().
    complete();
}

void ZUNOPolicyTrigger::complete()
{
    OVDeployableObject::complete();
    // Cleared after the base's part, so that runningProcessId() can still name the process while
    // that runs.
    m_processId = 0;
    removeObservers();
}

std::optional<qint64> ZUNOPolicyTrigger::runningProcessId() const
{
    // Read once, so that the value tested is the value returned even if another thread clears it
    // in between.
    const qint64 processId = m_processId;
    if (!isExecuting() || processId == 0)
        return std::nullopt;
    return processId;
}

QString ZUNOPolicyTrigger::failureText() const
{
    const QString line = zuno::daemonlink::ZUNODaemonMessages::policyFailureLine(policyOutputData());
    if (!line.isEmpty())
        return line;
    // A failed run is never told as a success: without a line of its own, the error says why.
    const auto error = installError();
    return error ? error->localizedDescription() : QString();
}

QString ZUNOPolicyTrigger::parseErrorMessage()
{
    // Cleared first, so that a text from an earlier failure does not stay on a run without a
    // policy error.
    setErrorMsg({});
    if (!m_policyDidError)
        return {};
    const QString line = failureText();
    setErrorMsg(line);
    return line;
}

double ZUNOPolicyTrigger::percentComplete()
{
    const auto updater = progressUpdater();
    if (!updater)
        return -1.0;
    std::lock_guard lock(updater->monitor());
    const double value = updater->currentProgressIndicatorValue();
    // A negative value means an indeterminate bar: 99.0 is passed on, 99.5 becomes -1.
    return value <= 99.0 ? value : -1.0;
}

bool ZUNOPolicyTrigger::checkForError(const QString &output) const
{
    if (!policyoutput::showsFailure(output, isPatch()))
        return false;
    // A failure with no output is still reported to the caller, but there is nothing to log.
    if (!output.isEmpty())
        AppServices::log(QStringLiteral("Policy \"%1\" failed: %2").arg(name(), output));
    return true;
}

} // namespace ovane
