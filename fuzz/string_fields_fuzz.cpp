// Field extraction over outside text (tool output, server answers): the fields cut at a
// delimiter put back together give the text, and what is extracted never holds a delimiter.
#include "core/ZUNOString.h"
#include "fuzz/FuzzInput.h"

#include <QStringList>

using namespace zuno;
using core::ZUNOString;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const QString delimiter = fuzz::textFrom(input, 8);
    const QString endDelimiter = fuzz::textFrom(input, 8);
    const int skip = input.ConsumeIntegralInRange(-2, 8);
    const bool trim = input.ConsumeBool();
    const QString text = fuzz::textFrom(input, 1024);

    const qsizetype count = ZUNOString::countDelimiters(delimiter, text);
    if (count > 0) {
        QStringList fields;
        for (qsizetype n = 0; n <= count; ++n) {
            fields << ZUNOString::findNthField(n, delimiter, text);
            fuzz::require(!fields.last().contains(delimiter), "a field holds no delimiter");
        }
        fuzz::require(fields.join(delimiter) == text, "the fields make the text again");
        fuzz::require(ZUNOString::findNthField(count + 1, delimiter, text) == QStringLiteral(""),
                      "a field beyond the last is empty");
    }
    const QString extracted = ZUNOString::extractDataFrom(text, delimiter, skip, endDelimiter, trim);
    if (!extracted.isNull() && !trim)
        fuzz::require(!extracted.contains(delimiter) && !extracted.contains(endDelimiter),
                      "what is extracted holds no delimiter");
    return 0;
}
