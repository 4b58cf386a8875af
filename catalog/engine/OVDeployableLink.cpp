#include "catalog/engine/OVDeployableLink.h"

#include <QUrl>

#include <algorithm>

namespace ovane {

namespace {

// The piece after the first "://" up to a second one; the whole text without one.
QString parameterPiece(const QString &link)
{
    static const QString separator = QStringLiteral("://");
    const qsizetype start = link.indexOf(separator);
    if (start < 0)
        return link;
    const qsizetype from = start + separator.size();
    const qsizetype end = link.indexOf(separator, from);
    return end < 0 ? link.mid(from) : link.mid(from, end - from);
}

// Whether the text is made only of the characters a URL may hold (escapes as "%XX").
bool formsUrl(const QString &link)
{
    static const QString excluded = QStringLiteral("\"<>\\^`{|}");
    return std::all_of(link.cbegin(), link.cend(), [](QChar c) {
        return c.unicode() > 0x20 && c.unicode() < 0x7f && !excluded.contains(c);
    });
}

QString decodedValue(QString value)
{
    value.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(value.toUtf8());
}

} // namespace

OVLinkParameters parseParamsFromUrl(const QString &link)
{
    if (link.isEmpty() || !formsUrl(link))
        return {};
    OVLinkParameters parameters;
    const QStringList parts = parameterPiece(link).split(QLatin1Char('&'));
    for (const QString &part : parts) {
        const QStringList pieces = part.split(QLatin1Char('='));
        if (pieces.size() < 2)
            continue;
        parameters.insert(pieces[0], decodedValue(pieces[1]));
    }
    return parameters;
}

bool linkBoolValue(const OVLinkParameters &parameters, const QString &key)
{
    const QString value = parameters.value(key);
    if (value.isEmpty())
        return false;
    const QChar first = value.front();
    return QStringLiteral("YyTt").contains(first) || (first >= QLatin1Char('1') && first <= QLatin1Char('9'));
}

} // namespace ovane
