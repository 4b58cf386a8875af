#include "core/ZUNOStringHelpers.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringEncoder>

#include <algorithm>
#include <array>

namespace zuno::core::ZUNOStringHelpers {

namespace {

// The upper halves (bytes 0x80-0xFF) of the single-byte encodings; 0 marks a byte with no
// character. Qt offers no ASCII, Windows-1252 or Mac Roman, and its Latin-1 encoder does not
// report a character it cannot represent when it runs without state.
using UpperHalf = std::array<char16_t, 128>;

constexpr UpperHalf identityUpperHalf()
{
    UpperHalf half{};
    for (std::size_t i = 0; i < half.size(); ++i)
        half[i] = char16_t(0x80 + i);
    return half;
}

constexpr UpperHalf kISOLatin1 = identityUpperHalf();

constexpr UpperHalf kWindowsCP1252 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152,
    0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
    0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0,
    0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD,
    0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA,
    0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4,
    0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

constexpr UpperHalf kMacOSRoman = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// ASCII is a single-byte encoding without an upper half (upperHalf == nullptr).
std::optional<QByteArray> encodeSingleByte(const QString &text, const UpperHalf *upperHalf)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            bytes.append(char(c.unicode()));
            continue;
        }
        if (!upperHalf)
            return std::nullopt;
        const auto found = std::find(upperHalf->begin(), upperHalf->end(), c.unicode());
        if (found == upperHalf->end())
            return std::nullopt;
        bytes.append(char(0x80 + (found - upperHalf->begin())));
    }
    return bytes;
}

std::optional<QByteArray> encodeUtf8(const QString &text)
{
    // Stateless: a high surrogate at the end is an error, not the start of a later pair.
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    return bytes;
}

qsizetype skipped(const QString &text, qsizetype position, CharacterSet set)
{
    while (position < text.size() && set(text.at(position)))
        ++position;
    return position;
}

} // namespace

QString trimming(const QString &text, CharacterSet set)
{
    if (text.isNull())
        return text;
    const qsizetype first = skipped(text, 0, set);
    qsizetype end = text.size();
    while (end > first && set(text.at(end - 1)))
        --end;
    return text.sliced(first, end - first);
}

double doubleValue(const QString &text)
{
    static const QRegularExpression number(
        QStringLiteral("[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?"));
    const qsizetype start = skipped(text, 0, isWhiteSpaceOrNewline);
    const QRegularExpressionMatch match = number.match(text, start, QRegularExpression::NormalMatch,
                                                       QRegularExpression::AnchorAtOffsetMatchOption);
    return match.hasMatch() ? QLocale::c().toDouble(match.captured()) : 0.0;
}

QString foldingDiacritics(const QString &text)
{
    if (text.isEmpty())
        return text;
    QList<uint> codePoints = text.normalized(QString::NormalizationForm_D).toUcs4();
    codePoints.removeIf([](uint codePoint) {
        const QChar::Category category = QChar::category(char32_t(codePoint));
        return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
               category == QChar::Mark_Enclosing;
    });
    const QString folded =
        QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()), codePoints.size());
    // A text made only of marks folds to "", never to null.
    return folded.isEmpty() ? QStringLiteral("") : folded.normalized(QString::NormalizationForm_C);
}

std::optional<QByteArray> dataUsingEncoding(const QString &text, qint64 encoding)
{
    switch (encoding) {
    case ASCIIStringEncoding:
        return encodeSingleByte(text, nullptr);
    case UTF8StringEncoding:
        return encodeUtf8(text);
    case ISOLatin1StringEncoding:
        return encodeSingleByte(text, &kISOLatin1);
    case WindowsCP1252StringEncoding:
        return encodeSingleByte(text, &kWindowsCP1252);
    case MacOSRomanStringEncoding:
        return encodeSingleByte(text, &kMacOSRoman);
    default:
        return std::nullopt;
    }
}

} // namespace zuno::core::ZUNOStringHelpers
