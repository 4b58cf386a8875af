#pragma once
// A progress value that moves smoothly from 0 to a maximum over a chain of time-estimated
// segments, ticked every 30 ms on a thread of its own; progress is reported on the main
// thread. When the work is complete the value "zooms" to the maximum in 17 ticks and a done
// callback runs.
//
// Made only through create(): the tick thread and the queued progress callbacks keep the
// updater alive while they use it. Destroying the updater stops its tick task and waits for it
// (not when the tick itself lets go of the updater's last handle).

#include "core/ZUNOProgressSegment.h"
#include "platform/TrackedTask.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zuno::core {

class ZUNOProgressUpdater : public std::enable_shared_from_this<ZUNOProgressUpdater> {
    struct Token {};

public:
    using Callback = std::function<void(ZUNOProgressUpdater &)>;
    using Segments = std::vector<std::shared_ptr<ZUNOProgressSegment>>;

    static std::shared_ptr<ZUNOProgressUpdater> create();
    explicit ZUNOProgressUpdater(Token);
    ~ZUNOProgressUpdater();
    ZUNOProgressUpdater(const ZUNOProgressUpdater &) = delete;
    ZUNOProgressUpdater &operator=(const ZUNOProgressUpdater &) = delete;

    // The updater's own recursive lock. Each tick, nextSegment, addProgress, setProgress and
    // setTotalEstimatedTime hold it; code that reads several values or the segment list from
    // another thread takes it too. Whoever holds it calls out to nothing, posts nothing and
    // waits for nothing (the updater lets go of it before it queues a progress callback, calls
    // the done callback or hands its tick task to the pool), so it comes last in any order of
    // locks and may be taken while another lock is held. Code that holds it calls none of
    // notifyAboutProgress, process, notifyAboutZoomProgress and start, which post.
    std::recursive_mutex &monitor() { return m_monitor; }

    // Called on the main thread, without the tick waiting for it, when the shown value changed.
    void setNotifyProgressChange(Callback callback);

    void clearProgressSegments();
    void addDefaultProgressSegment();
    // A segment of exactly 0 seconds is refused with an error trace.
    void addProgressSegmentWithDestinationValue(double destinationValue, double timeToDestination,
                                                bool isEstimated);

    void reset();
    void start();
    // The tick thread ends at its next check.
    void stop();

    // Ends the running segment: corrects the later estimates and starts the next segment.
    void nextSegment();
    // Corrects the later estimates, then drops the segments after the running one up to the
    // one whose identifier is segmentId (the very object).
    void nextSegmentWithId(const ZUNOProgressSegment::SegmentId &segmentId);
    void adjustSegments();
    void startCurrentSegment();

    // One tick; the tick thread calls it every 30 ms, an owner without autoProcess itself,
    // without holding monitor(): the zoom's done callback runs from it.
    void process();
    void addProgress(double delta);
    // Steers the running segment's estimate towards value; on an empty list only appends a
    // default segment.
    void setProgress(double value);
    void setTotalEstimatedTime(double seconds);
    void setCurrentProgressDestinationValue(double value);

    double getTotalProgressValue() const;
    double getCurrentProgressValue() const;
    void notifyAboutProgress();
    // One step of the zoom; as process, without holding monitor().
    void notifyAboutZoomProgress();

    // Runs the value up to the maximum in 17 ticks, then calls done (when set) on the tick
    // thread without the monitor held, stops and resets.
    void zoomTo100PercentAndNotify(Callback done);
    void zoomTo100PercentWithoutNotify();

    double progressMaxValue() const;
    void setProgressMaxValue(double value);
    Segments progressSegments() const;
    bool isIndeterminate() const { return m_isIndeterminate; }
    bool autoProcess() const;
    void setAutoProcess(bool autoProcess);
    double currentProgressIndicatorValue() const { return m_currentProgressIndicatorValue; }
    bool isInitialized() const;
    bool isStarted() const { return m_isStarted; }
    int currentProgressSegmentIdx() const;
    double lastProgressIndicatorValue() const;
    bool zoomTo100Percent() const;
    double zoomProgressDelta() const;

private:
    // What ends a tick task's wait between ticks: the updater's end. Shared with the task, which
    // may outlive the updater when the last owner lets go on it.
    struct TickWake {
        std::mutex mutex;
        std::condition_variable wake;
        bool ending = false;
    };
    // What a step leaves to do once the monitor is let go: the progress callback to queue
    // when the shown value changed, the zoom's done callback when the step reached the maximum.
    struct Step {
        Callback progress;
        Callback done;
    };
    static void processLoop(const std::weak_ptr<ZUNOProgressUpdater> &weak,
                            const std::shared_ptr<TickWake> &wake, const platform::TrackedTask::Mark &mark);
    // Makes the tick task of the start that counted generation, and keeps it unless a later
    // start made its own meanwhile; without the monitor held.
    void startLoop(quint64 generation);
    // One tick, and one step of the zoom, with the monitor held.
    Step tick();
    Step zoomStep();
    // Runs step (a tick or a zoom step) with the monitor held, then, once it is let go, queues
    // the progress callback and calls endZoom with what it answered.
    void stepThenEndZoom(const std::function<Step()> &step);
    // Calls done, if any, without the monitor held, then stops and resets.
    void endZoom(const Callback &done);
    // Works out the shown value, with the monitor held: the progress callback when it changed.
    Callback showProgress();
    void queueProgressCallback(const Callback &callback);
    // The segment at the current index; nullptr when the index is past the list.
    ZUNOProgressSegment *runningSegment() const;
    // On an empty list only appends a default segment; else changes the running one, if any.
    void changeRunningSegmentOrAppend(const std::function<void(ZUNOProgressSegment &)> &change);

    mutable std::recursive_mutex m_monitor;
    Callback m_notifyProgressChange;
    double m_progressMaxValue = 100.0;
    Segments m_progressSegments;
    std::atomic<bool> m_isIndeterminate{false};
    bool m_autoProcess = true;
    std::atomic<double> m_currentProgressIndicatorValue{0.0};
    bool m_isInitialized = false;
    std::atomic<bool> m_isStarted{false};
    int m_currentProgressSegmentIdx = 0;
    double m_lastProgressIndicatorValue = 0.0;
    bool m_zoomTo100Percent = false;
    Callback m_notifyDone;
    double m_zoomProgressDelta = 1.0;
    // The tick thread (a task of the process's pool), whether it still runs (it ends on its own
    // once stopped), and the count of the starts that made one.
    std::unique_ptr<platform::TrackedTask> m_loop;
    bool m_loopRunning = false;
    quint64 m_loopGeneration = 0;
    std::shared_ptr<TickWake> m_tickWake = std::make_shared<TickWake>();
};

} // namespace zuno::core
