#include "agent/ZBPolicyLogStorage.h"

#include <QTextBoundaryFinder>

namespace zuno::agent {

namespace {

quint64 utf8Length(QStringView text)
{
    return quint64(text.toUtf8().size());
}

} // namespace

void ZBPolicyLogStorage::addLogEvent(const QString &event)
{
    std::lock_guard lock(m_lock);
    const quint64 length = utf8Length(event);
    if (m_stopRecordingEvents) {
        trackTruncatedBytes(length);
    } else if (shouldBeTruncated(length)) {
        m_stopRecordingEvents = true;
        const QString cut = truncateEvent(event, length);
        addEventToList(cut, utf8Length(cut));
    } else {
        addEventToList(event, length);
    }
    addSummaryEvent();
}

QStringList ZBPolicyLogStorage::logEvents() const
{
    std::lock_guard lock(m_lock);
    return m_events;
}

void ZBPolicyLogStorage::clean()
{
    std::lock_guard lock(m_lock);
    m_events.clear();
    m_maxPolicyLogBytes = 0;
    m_totalLengthOfEvents = generalOverheadSize;
    m_truncatedBytes = 0;
    m_truncatedEvents = 0;
    m_stopRecordingEvents = false;
    m_summaryEventAdded = false;
}

bool ZBPolicyLogStorage::stopRecordingEvents() const
{
    std::lock_guard lock(m_lock);
    return m_stopRecordingEvents;
}

bool ZBPolicyLogStorage::summaryEventAdded() const
{
    std::lock_guard lock(m_lock);
    return m_summaryEventAdded;
}

quint64 ZBPolicyLogStorage::truncatedBytes() const
{
    std::lock_guard lock(m_lock);
    return m_truncatedBytes;
}

quint64 ZBPolicyLogStorage::truncatedEvents() const
{
    std::lock_guard lock(m_lock);
    return m_truncatedEvents;
}

quint64 ZBPolicyLogStorage::maxPolicyLogBytes() const
{
    std::lock_guard lock(m_lock);
    return m_maxPolicyLogBytes;
}

void ZBPolicyLogStorage::setMaxPolicyLogBytes(quint64 bytes)
{
    std::lock_guard lock(m_lock);
    m_maxPolicyLogBytes = bytes;
}

quint64 ZBPolicyLogStorage::totalLengthOfEvents() const
{
    std::lock_guard lock(m_lock);
    return m_totalLengthOfEvents;
}

void ZBPolicyLogStorage::addEventToList(const QString &event, quint64 length)
{
    if (event.isEmpty())
        return;
    m_events.append(event);
    m_totalLengthOfEvents += length + perMessageOverheadSize;
    if (shouldStopRecordingEvents())
        m_stopRecordingEvents = true;
}

bool ZBPolicyLogStorage::shouldStopRecordingEvents() const
{
    return m_maxPolicyLogBytes != 0 && m_totalLengthOfEvents >= m_maxPolicyLogBytes;
}

bool ZBPolicyLogStorage::shouldBeTruncated(quint64 length) const
{
    return m_maxPolicyLogBytes != 0 &&
           m_totalLengthOfEvents + length + perMessageOverheadSize > m_maxPolicyLogBytes;
}

QString ZBPolicyLogStorage::truncateEvent(const QString &event, quint64 length)
{
    const quint64 used = m_totalLengthOfEvents + perMessageOverheadSize;
    const quint64 left = m_maxPolicyLogBytes > used ? m_maxPolicyLogBytes - used : 0;
    if (left == 0) {
        trackTruncatedBytes(length);
        return QString();
    }
    // Whole characters as a reader sees them, until the one that holds byte number `left`.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, event);
    qsizetype start = 0;
    quint64 kept = 0;
    while (kept < left) {
        const qsizetype end = characters.toNextBoundary();
        if (end < 0)
            break;
        kept += utf8Length(QStringView(event).sliced(start, end - start));
        start = end;
    }
    trackTruncatedBytes(length - kept);
    return event.left(start);
}

void ZBPolicyLogStorage::trackTruncatedBytes(quint64 length)
{
    ++m_truncatedEvents;
    m_truncatedBytes += length;
}

void ZBPolicyLogStorage::addSummaryEvent()
{
    if (m_summaryEventAdded || m_truncatedEvents == 0)
        return;
    m_events.append(
        QStringLiteral("[Log data was truncated to a max size of %1 bytes]").arg(m_maxPolicyLogBytes));
    m_summaryEventAdded = true;
}

} // namespace zuno::agent
