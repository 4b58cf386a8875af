#include "core/ZUNORemoveInvalidXmlData.h"

#include "core/ZUNOStringHelpers.h"

namespace zuno::core {

namespace {

const QString kReferenceStart = QStringLiteral("&#");

// The digits form a decimal number (as the scanner reads it) of a control character that
// XML forbids; read as unsigned, so "-1" is a huge number and stays.
bool isInvalidReference(const QString &digits)
{
    qsizetype position = 0;
    qint64 number = 0;
    if (!ZUNOStringHelpers::scanInteger(digits, position, &number) || position != digits.size())
        return false;
    const quint64 value = quint64(number);
    return value <= 28 && value != 9 && value != 10 && value != 13;
}

} // namespace

QString ZUNORemoveInvalidXmlData::removeInvalidEncodedChars(const QString &text)
{
    qsizetype start = text.indexOf(kReferenceStart);
    if (start < 0)
        return text;
    QString cleaned = text.left(start);
    while (start >= 0) {
        const qsizetype end = text.indexOf(u';', start + kReferenceStart.size());
        if (end < 0) {
            cleaned += QStringView(text).sliced(start);
            return cleaned;
        }
        const QString digits = text.mid(start + kReferenceStart.size(), end - start - kReferenceStart.size());
        const qsizetype keepFrom = isInvalidReference(digits) ? end + 1 : start;
        start = text.indexOf(kReferenceStart, end + 1);
        cleaned += QStringView(text).sliced(keepFrom, (start < 0 ? text.size() : start) - keepFrom);
    }
    return cleaned;
}

} // namespace zuno::core
