/*
 * Counts down by chaining one-second single shots: each tick writes the label and schedules the
 * next, which lowers m_time before it ticks again. The tick that finds no time left calls the
 * callback and schedules nothing, so the chain ends by itself.
 */
#include "messages/helper/ChangeCounterLabel.h"

#include "platform/Clock.h"

#include <QLabel>

namespace zuno::helper {

ChangeCounterLabel::ChangeCounterLabel(QLabel *field, int time, std::function<void()> timeUp, QObject *parent)
    : QObject(parent), m_field(field), m_time(time), m_timeUp(std::move(timeUp))
{
}

void ChangeCounterLabel::start()
{
    tick();
}

void ChangeCounterLabel::tick()
{
    if (m_time <= 0) {
        m_timeUp();
        return;
    }
    // The guarded pointer is null once the label is destroyed; the countdown then goes on unseen
    // and still reports its end.
    if (m_field)
        m_field->setText(labelText());
    platform::Clock::instance().singleShot(1000, this, [this] {
        --m_time;
        tick();
    });
}

void ChangeCounterLabel::startWithoutLabel()
{
    // A negative time waits 0 milliseconds, and the product is made in 64 bits because an int of
    // seconds times 1000 can overflow.
    platform::Clock::instance().singleShot(qint64(qMax(m_time, 0)) * 1000, this, [this] { m_timeUp(); });
}

QString ChangeCounterLabel::labelText() const
{
    if (m_countInPrompt) {
        // The prompt is the caller's text: only its first "%@" is replaced, nothing else of it
        // is read as a format.
        QString text = m_promptMessage;
        const qsizetype at = text.indexOf(QLatin1String("%@"));
        return at < 0 ? text : text.replace(at, 2, humanReadableTime(m_time));
    }
    // Hours are not padded from one hour on: 3725 gives "1:02:05", while 65 gives "00:01:05".
    const QString hours = m_time < 3600 ? QStringLiteral("00") : QString::number(m_time / 3600);
    const QString minutes = m_time < 60 ? QStringLiteral("00") : padTimeWithExtraZero(m_time % 3600 / 60);
    return m_promptMessage + hours + QLatin1Char(':') + minutes + QLatin1Char(':') +
           padTimeWithExtraZero(m_time % 60);
}

QString ChangeCounterLabel::humanReadableTime(int seconds)
{
    const int hours = seconds / 3600;
    const int minutes = seconds % 3600 / 60;
    const int rest = seconds % 60;
    QStringList parts;
    if (hours != 0)
        parts << QStringLiteral("%1 hour%2").arg(hours).arg(hours >= 2 ? QStringLiteral("s") : QString());
    if (minutes != 0)
        parts
            << QStringLiteral("%1 minute%2").arg(minutes).arg(minutes >= 2 ? QStringLiteral("s") : QString());
    if (rest != 0)
        parts << QStringLiteral("%1 second%2").arg(rest).arg(rest == 1 ? QString() : QStringLiteral("s"));
    // With 0 seconds no part was added, so the text is empty.
    return parts.join(QStringLiteral(", "));
}

QString ChangeCounterLabel::padTimeWithExtraZero(int value)
{
    const QString text = QString::number(value);
    return text.size() == 1 ? QLatin1Char('0') + text : text;
}

} // namespace zuno::helper
