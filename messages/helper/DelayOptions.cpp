/*
 * Turns the option's text into the popup's entries in two steps that keep the order: the text is
 * cut into pieces, then each piece becomes a title through its integer. There is one title per
 * piece, so a title's index also finds its seconds.
 */
#include "messages/helper/DelayOptions.h"

#include "platform/StringValues.h"

namespace zuno::helper {

namespace {

// Takes the whole units of size out of seconds: "%d <unit> " once, "%d <unit>s " from two.
QString takeUnits(int &seconds, int size, const char *unit)
{
    if (seconds < size)
        return QString();
    const int count = seconds / size;
    seconds %= size;
    return QStringLiteral("%1 %2%3 ")
        .arg(count)
        .arg(QLatin1String(unit), count >= 2 ? QStringLiteral("s") : QString());
}

} // namespace

QStringList parseStringForInt(const QString &text)
{
    QStringList pieces;
    for (const QString &piece : text.split(QLatin1Char(' '))) {
        QStringList parts = piece.split(QLatin1Char(','));
        // Only one empty part is dropped: "60," gives 60 alone, while "60,,120" keeps the empty
        // piece in its middle.
        if (parts.size() > 1 && parts.constLast().isEmpty())
            parts.removeLast();
        pieces << parts;
    }
    return pieces;
}

QString delayTitle(int seconds)
{
    if (seconds == 0)
        return QStringLiteral("Start now");
    QString title;
    // Largest unit first, as each call leaves the remainder for the next: 90061 gives "1 day 1
    // hour 1 minute 1 second".
    title += takeUnits(seconds, 604800, "week");
    title += takeUnits(seconds, 86400, "day");
    title += takeUnits(seconds, 3600, "hour");
    title += takeUnits(seconds, 60, "minute");
    if (seconds != 0)
        title += seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
    return title;
}

QStringList convertToStrings(const QStringList &pieces)
{
    QStringList titles;
    for (const QString &piece : pieces)
        titles << delayTitle(platform::StringValues::intValue(piece));
    return titles;
}

} // namespace zuno::helper
