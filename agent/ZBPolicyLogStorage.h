#pragma once
// The captured log of one policy run: the console lines printed while a capture is on, kept
// within an optional budget of UTF-8 bytes. An event that no longer fits is cut after the
// whole character (with its combining marks) that holds the budget's last byte; later events
// are only counted, and one summary line closes the log. ZBLogging owns the process's store
// and feeds it from any thread, so every operation takes the store's own lock.

#include <QString>
#include <QStringList>

#include <mutex>

namespace zuno::agent {

class ZBPolicyLogStorage {
public:
    // Bytes a store counts before its first event, and what each kept event adds to its text.
    static constexpr quint64 generalOverheadSize = 690;
    static constexpr quint64 perMessageOverheadSize = 23;

    ZBPolicyLogStorage() = default;
    ZBPolicyLogStorage(const ZBPolicyLogStorage &) = delete;
    ZBPolicyLogStorage &operator=(const ZBPolicyLogStorage &) = delete;

    // Adds one event: kept, cut or only counted as the budget allows.
    void addLogEvent(const QString &event);
    // The kept events in arrival order, then the summary line when something was truncated.
    QStringList logEvents() const;
    // Back to an empty store without a budget.
    void clean();

    bool stopRecordingEvents() const;
    bool summaryEventAdded() const;
    quint64 truncatedBytes() const;
    quint64 truncatedEvents() const;
    // 0: no limit.
    quint64 maxPolicyLogBytes() const;
    void setMaxPolicyLogBytes(quint64 bytes);
    quint64 totalLengthOfEvents() const;

private:
    // The steps of addLogEvent, each under the lock it holds. Lengths are UTF-8 bytes.
    void addEventToList(const QString &event, quint64 length);
    bool shouldStopRecordingEvents() const;
    bool shouldBeTruncated(quint64 length) const;
    // The event's start up to the character holding the last byte left; null when no byte is.
    QString truncateEvent(const QString &event, quint64 length);
    void trackTruncatedBytes(quint64 length);
    void addSummaryEvent();

    mutable std::mutex m_lock;
    bool m_stopRecordingEvents = false;
    bool m_summaryEventAdded = false;
    quint64 m_truncatedBytes = 0;
    quint64 m_truncatedEvents = 0;
    quint64 m_maxPolicyLogBytes = 0;
    QStringList m_events;
    quint64 m_totalLengthOfEvents = generalOverheadSize;
};

} // namespace zuno::agent
