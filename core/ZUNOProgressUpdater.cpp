#include "core/ZUNOProgressUpdater.h"

#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "platform/Trace.h"

#include <thread>
#include <utility>

namespace zuno::core {

namespace {

constexpr qint64 kTickMs = 30;
// Per tick, the zoom adds this share of what is left, twice: the maximum is reached in 17 ticks.
constexpr double kZoomShare = 2 * 0.03;

} // namespace

std::shared_ptr<ZUNOProgressUpdater> ZUNOProgressUpdater::create()
{
    return std::make_shared<ZUNOProgressUpdater>(Token{});
}

ZUNOProgressUpdater::ZUNOProgressUpdater(Token) {}

ZUNOProgressUpdater::~ZUNOProgressUpdater()
{
    m_isStarted = false;
    // The owner's thread waits for the tick task's end: it must not wait out a tick too. The last
    // owner may let go of the updater on its tick thread: the task does not wait there.
    {
        std::lock_guard lock(m_tickWake->mutex);
        m_tickWake->ending = true;
    }
    m_tickWake->wake.notify_all();
    m_loop.reset();
}

void ZUNOProgressUpdater::setNotifyProgressChange(Callback callback)
{
    std::lock_guard lock(m_monitor);
    m_notifyProgressChange = std::move(callback);
}

void ZUNOProgressUpdater::clearProgressSegments()
{
    std::lock_guard lock(m_monitor);
    m_progressSegments.clear();
    m_currentProgressSegmentIdx = 0;
}

void ZUNOProgressUpdater::addDefaultProgressSegment()
{
    std::lock_guard lock(m_monitor);
    m_progressSegments.push_back(std::make_shared<ZUNOProgressSegment>());
}

void ZUNOProgressUpdater::addProgressSegmentWithDestinationValue(double destinationValue,
                                                                 double timeToDestination, bool isEstimated)
{
    if (timeToDestination == 0.0) {
        ZUNO_TRACE_ERROR(
            QStringLiteral("addProgressSegmentWithDestinationValue:andTimeToDestination:isEstimated: - "
                           "p_TimeToDestination is 0"));
        return;
    }
    std::lock_guard lock(m_monitor);
    auto segment = std::make_shared<ZUNOProgressSegment>();
    segment->setDestinationValue(destinationValue);
    segment->setTimeToDestination(timeToDestination);
    segment->setIsEstimated(isEstimated);
    m_progressSegments.push_back(segment);
    if (m_isStarted && m_progressSegments.size() == 1)
        segment->start();
}

void ZUNOProgressUpdater::reset()
{
    std::lock_guard lock(m_monitor);
    m_zoomTo100Percent = false;
    m_isStarted = false;
    m_currentProgressSegmentIdx = 0;
    m_isIndeterminate = false;
    if (m_progressSegments.empty())
        addDefaultProgressSegment();
    for (const auto &segment : m_progressSegments)
        segment->reset();
}

void ZUNOProgressUpdater::start()
{
    quint64 loop = 0;
    {
        std::lock_guard lock(m_monitor);
        if (!m_isInitialized || m_isStarted) {
            reset();
            m_isInitialized = true;
        }
        m_isStarted = true;
        startCurrentSegment();
        if (m_autoProcess && !m_loopRunning) {
            m_loopRunning = true;
            loop = ++m_loopGeneration;
        }
    }
    if (loop != 0)
        startLoop(loop);
}

void ZUNOProgressUpdater::stop()
{
    m_isStarted = false;
}

void ZUNOProgressUpdater::startLoop(quint64 generation)
{
    // Handed to the pool without the monitor, which comes after every other lock.
    auto loop = std::make_unique<platform::TrackedTask>(
        [weak = weak_from_this(), wake = m_tickWake](const platform::TrackedTask::Mark &mark) {
            processLoop(weak, wake, mark);
        });
    {
        std::lock_guard lock(m_monitor);
        // Only a loop that saw a stop lets a later start make one: the loop kept before this
        // one has ended or is ending, and so has this one when a later start came first.
        if (generation == m_loopGeneration)
            std::swap(loop, m_loop);
    }
    // The ending loop is waited for once the monitor is let go, which its last check took.
    loop.reset();
}

void ZUNOProgressUpdater::processLoop(const std::weak_ptr<ZUNOProgressUpdater> &weak,
                                      const std::shared_ptr<TickWake> &wake,
                                      const platform::TrackedTask::Mark &mark)
{
    while (!mark.isCancelled()) {
        {
            // Kept only for the tick, so that the owner's release ends the loop.
            const std::shared_ptr<ZUNOProgressUpdater> self = weak.lock();
            if (!self)
                return;
            bool stopped = false;
            self->stepThenEndZoom([&] {
                stopped = !self->m_isStarted;
                if (stopped) {
                    self->m_loopRunning = false;
                    return Step();
                }
                return self->tick();
            });
            if (stopped)
                return;
        }
        // The ticks pace the shown value in real time, while the value reads the process
        // clock: a test's manual clock moves only when the test (or a wait of the code) moves
        // it, never by this free-running thread.
        std::unique_lock lock(wake->mutex);
        if (wake->wake.wait_for(lock, std::chrono::milliseconds(kTickMs), [&] { return wake->ending; }))
            return;
    }
}

ZUNOProgressSegment *ZUNOProgressUpdater::runningSegment() const
{
    const bool inList =
        m_currentProgressSegmentIdx >= 0 && size_t(m_currentProgressSegmentIdx) < m_progressSegments.size();
    return inList ? m_progressSegments[size_t(m_currentProgressSegmentIdx)].get() : nullptr;
}

void ZUNOProgressUpdater::nextSegment()
{
    std::lock_guard lock(m_monitor);
    if (!runningSegment())
        return;
    adjustSegments();
    ++m_currentProgressSegmentIdx;
    startCurrentSegment();
}

void ZUNOProgressUpdater::nextSegmentWithId(const ZUNOProgressSegment::SegmentId &segmentId)
{
    std::lock_guard lock(m_monitor);
    adjustSegments();
    const size_t first = size_t(m_currentProgressSegmentIdx) + 1;
    size_t end = first;
    while (end < m_progressSegments.size() && m_progressSegments[end]->segmentId() != segmentId)
        ++end;
    if (first < end)
        m_progressSegments.erase(m_progressSegments.begin() + qsizetype(first),
                                 m_progressSegments.begin() + qsizetype(end));
}

void ZUNOProgressUpdater::adjustSegments()
{
    std::lock_guard lock(m_monitor);
    const ZUNOProgressSegment *current = runningSegment();
    if (!current)
        return;
    const qint64 started = current->timeStarted().value_or(platform::Clock::instance().monotonicMs());
    const double elapsed = double(platform::Clock::instance().monotonicMs() - started) / 1000.0;
    // The mean of the real-to-estimated duration and 1; a segment without an estimate
    // tells nothing about the others.
    const double ratio =
        current->timeToDestination() > 0.0 ? (elapsed / current->timeToDestination() + 1.0) * 0.5 : 1.0;
    for (size_t i = size_t(m_currentProgressSegmentIdx) + 1; i < m_progressSegments.size(); ++i) {
        ZUNOProgressSegment &later = *m_progressSegments[i];
        later.setTimeToDestination(later.timeToDestination() * ratio);
        // The rest this segment did not show is shown by its successor: the total stays.
        if (i == size_t(m_currentProgressSegmentIdx) + 1)
            later.setDestinationValue(later.destinationValue() + current->destinationValue() -
                                      current->currentValue());
    }
}

void ZUNOProgressUpdater::startCurrentSegment()
{
    std::lock_guard lock(m_monitor);
    if (ZUNOProgressSegment *segment = runningSegment())
        segment->start();
}

void ZUNOProgressUpdater::process()
{
    stepThenEndZoom([this] { return tick(); });
}

ZUNOProgressUpdater::Step ZUNOProgressUpdater::tick()
{
    if (m_zoomTo100Percent)
        return zoomStep();
    if (ZUNOProgressSegment *segment = runningSegment()) {
        segment->process();
    } else {
        // The announced segments are used up: the value keeps creeping on.
        addDefaultProgressSegment();
        startCurrentSegment();
    }
    return {showProgress(), {}};
}

void ZUNOProgressUpdater::addProgress(double delta)
{
    std::lock_guard lock(m_monitor);
    if (ZUNOProgressSegment *segment = runningSegment())
        segment->setCurrentDesiredValue(segment->currentDesiredValue() + delta);
}

void ZUNOProgressUpdater::changeRunningSegmentOrAppend(
    const std::function<void(ZUNOProgressSegment &)> &change)
{
    std::lock_guard lock(m_monitor);
    if (m_progressSegments.empty()) {
        addDefaultProgressSegment();
        return;
    }
    if (ZUNOProgressSegment *segment = runningSegment())
        change(*segment);
}

void ZUNOProgressUpdater::setProgress(double value)
{
    changeRunningSegmentOrAppend(
        [value](ZUNOProgressSegment &segment) { segment.setCurrentDesiredValue(value); });
}

void ZUNOProgressUpdater::setTotalEstimatedTime(double seconds)
{
    changeRunningSegmentOrAppend(
        [seconds](ZUNOProgressSegment &segment) { segment.setTimeToDestination(seconds); });
}

void ZUNOProgressUpdater::setCurrentProgressDestinationValue(double value)
{
    std::lock_guard lock(m_monitor);
    if (ZUNOProgressSegment *segment = runningSegment())
        segment->setDestinationValue(value);
}

double ZUNOProgressUpdater::getTotalProgressValue() const
{
    std::lock_guard lock(m_monitor);
    double total = 0.0;
    for (size_t i = 0; i < m_progressSegments.size(); ++i) {
        const ZUNOProgressSegment &segment = *m_progressSegments[i];
        total +=
            i < size_t(m_currentProgressSegmentIdx) ? segment.currentValue() : segment.destinationValue();
    }
    return total;
}

double ZUNOProgressUpdater::getCurrentProgressValue() const
{
    std::lock_guard lock(m_monitor);
    double reached = 0.0;
    for (size_t i = 0; i < m_progressSegments.size() && i <= size_t(m_currentProgressSegmentIdx); ++i)
        reached += m_progressSegments[i]->currentValue();
    return reached;
}

void ZUNOProgressUpdater::notifyAboutProgress()
{
    Callback progress;
    {
        std::lock_guard lock(m_monitor);
        progress = showProgress();
    }
    queueProgressCallback(progress);
}

ZUNOProgressUpdater::Callback ZUNOProgressUpdater::showProgress()
{
    const double total = getTotalProgressValue();
    // Nothing to reach shows nothing reached.
    const double value = total == 0.0 ? 0.0 : getCurrentProgressValue() * m_progressMaxValue / total;
    m_currentProgressIndicatorValue = value;
    if (value == m_lastProgressIndicatorValue)
        return {};
    m_isIndeterminate = value > m_progressMaxValue - 1.0;
    m_lastProgressIndicatorValue = value;
    return m_notifyProgressChange;
}

void ZUNOProgressUpdater::notifyAboutZoomProgress()
{
    stepThenEndZoom([this] { return zoomStep(); });
}

ZUNOProgressUpdater::Step ZUNOProgressUpdater::zoomStep()
{
    const double value = m_currentProgressIndicatorValue + m_zoomProgressDelta;
    m_currentProgressIndicatorValue = value;
    m_lastProgressIndicatorValue = value;
    if (value < m_progressMaxValue)
        return {m_notifyProgressChange, {}};
    // Taken, so that the end is called once; without one the zoom ends here.
    Callback done = std::exchange(m_notifyDone, nullptr);
    if (!done) {
        stop();
        reset();
    }
    return {{}, done};
}

void ZUNOProgressUpdater::stepThenEndZoom(const std::function<Step()> &step)
{
    Step taken;
    {
        std::lock_guard lock(m_monitor);
        taken = step();
    }
    queueProgressCallback(taken.progress);
    endZoom(taken.done);
}

void ZUNOProgressUpdater::endZoom(const Callback &done)
{
    // Not under the monitor: the done callback ends a queue's row, which takes the queue's locks
    // and posts its notifications, and their observers may read this model from other threads.
    if (!done)
        return;
    done(*this);
    std::lock_guard lock(m_monitor);
    stop();
    reset();
}

void ZUNOProgressUpdater::queueProgressCallback(const Callback &callback)
{
    if (!callback)
        return;
    platform::RunLoop::runOnMainThread([self = shared_from_this(), callback] { callback(*self); });
}

void ZUNOProgressUpdater::zoomTo100PercentAndNotify(Callback done)
{
    std::lock_guard lock(m_monitor);
    m_zoomTo100Percent = true;
    m_notifyDone = std::move(done);
    m_zoomProgressDelta = kZoomShare * (m_progressMaxValue - m_lastProgressIndicatorValue);
}

void ZUNOProgressUpdater::zoomTo100PercentWithoutNotify()
{
    zoomTo100PercentAndNotify(nullptr);
}

double ZUNOProgressUpdater::progressMaxValue() const
{
    std::lock_guard lock(m_monitor);
    return m_progressMaxValue;
}

void ZUNOProgressUpdater::setProgressMaxValue(double value)
{
    std::lock_guard lock(m_monitor);
    m_progressMaxValue = value;
}

ZUNOProgressUpdater::Segments ZUNOProgressUpdater::progressSegments() const
{
    std::lock_guard lock(m_monitor);
    return m_progressSegments;
}

bool ZUNOProgressUpdater::autoProcess() const
{
    std::lock_guard lock(m_monitor);
    return m_autoProcess;
}

void ZUNOProgressUpdater::setAutoProcess(bool autoProcess)
{
    std::lock_guard lock(m_monitor);
    m_autoProcess = autoProcess;
}

bool ZUNOProgressUpdater::isInitialized() const
{
    std::lock_guard lock(m_monitor);
    return m_isInitialized;
}

int ZUNOProgressUpdater::currentProgressSegmentIdx() const
{
    std::lock_guard lock(m_monitor);
    return m_currentProgressSegmentIdx;
}

double ZUNOProgressUpdater::lastProgressIndicatorValue() const
{
    std::lock_guard lock(m_monitor);
    return m_lastProgressIndicatorValue;
}

bool ZUNOProgressUpdater::zoomTo100Percent() const
{
    std::lock_guard lock(m_monitor);
    return m_zoomTo100Percent;
}

double ZUNOProgressUpdater::zoomProgressDelta() const
{
    std::lock_guard lock(m_monitor);
    return m_zoomProgressDelta;
}

} // namespace zuno::core
