// Size texts ("1.5 GB", "120 MHz") and the leading integers of plain texts as the agent reads
// them: no undefined behaviour, the same value for the same text, and numbers beyond the
// 64-bit range saturate at its limits: a size never reads as a negative count.
#include "agent/BinarySizeConversion.h"
#include "fuzz/FuzzInput.h"
#include "platform/StringValues.h"

#include <cmath>
#include <limits>

using namespace zuno;
using namespace zuno::agent;
namespace Size = zuno::agent::BinarySizeConversion;
namespace Values = zuno::platform::StringValues;

namespace {

// The value of a run of ASCII digits, counted on to just beyond the 64-bit range.
__int128 referenceValue(const QString &digits)
{
    constexpr __int128 kBeyond = __int128(1) << 64;
    __int128 value = 0;
    for (const QChar c : digits)
        value = qMin(value * 10 + (c.unicode() - u'0'), kBeyond);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const BinarySizeType to = input.ConsumeIntegralInRange<BinarySizeType>(-1, 6);
    const BinaryDataType kind = input.ConsumeIntegralInRange<BinaryDataType>(0, 3);
    const QString text = fuzz::textFrom(input);

    const double size1 = Size::convertString(text, to, kind);
    const double size2 = Size::convertString(text, to, kind);
    fuzz::require(!std::isnan(size1) && size1 >= 0, "a size is a number, never negative");
    fuzz::require(size1 == size2, "the same text reads the same size");
    fuzz::require(Values::clampToInt64(size1) >= 0, "a size saturates at the 64-bit limit");
    Size::convertValueToString(size1, to, Size::optimalSizeTypeForValue(size1, to), kind);

    const qint64 integer = Values::integerValue(text);
    fuzz::require(Values::integerValue(text) == integer, "the same text reads the same integer");
    fuzz::require(Values::intValue(text) == Values::clampToInt(integer),
                  "the 32-bit value is the clamped one");
    Values::boolValue(text);
    qsizetype position = input.ConsumeIntegral<qsizetype>();
    Values::scanInteger(text, position);

    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    const __int128 expected = referenceValue(digits);
    fuzz::require(Values::integerValue(digits) ==
                      qMin<__int128>(expected, std::numeric_limits<qint64>::max()),
                  "digits read exactly, or at the limit beyond it");
    fuzz::require(Values::integerValue(QLatin1Char('-') + digits) ==
                      qMax<__int128>(-expected, std::numeric_limits<qint64>::min()),
                  "negative digits read exactly, or at the limit beyond it");

    double value;
    const std::string raw = input.ConsumeBytesAsString(sizeof value);
    if (raw.size() == sizeof value) {
        memcpy(&value, raw.data(), sizeof value);
        Values::clampToInt64(value);
        Size::convertValueToString(value, input.ConsumeIntegralInRange<BinarySizeType>(-1, 6), to, kind);
    }
    return 0;
}
