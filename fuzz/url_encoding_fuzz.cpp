// URL and form encoding of outside text (user input, server URLs and answers): escaped
// text decodes back, only the allowed characters stay unescaped, and queries and typed
// server addresses parse without a crash.
#include "core/ZUNOString.h"
#include "core/ZUNOStringHelpers.h"
#include "fuzz/FuzzInput.h"
#include "support/ZUNOUrlHelpers.h"

using namespace zuno;
using namespace zuno::support::ZUNOUrlHelpers;

namespace {

bool onlyUnreservedAndEscapes(const QString &encoded)
{
    for (QChar c : encoded) {
        const bool unreserved = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                                (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == u'_' ||
                                c == u'~' || c == u'%';
        if (!unreserved)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string utf8 = input.ConsumeRandomLengthString(512);
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); // whole characters only
    const QString anything = fuzz::textFrom(input, 512);

    fuzz::require(urlDecodeString(urlEncodedString(text)) == text, "URL escapes decode back");
    fuzz::require(urlDecodeString(encodeForURIParam(text)) == text, "parameter escapes decode back");
    fuzz::require(onlyUnreservedAndEscapes(encodeForURIParam(text)),
                  "a parameter keeps only unreserved characters");
    fuzz::require(onlyUnreservedAndEscapes(
                      core::ZUNOString::urlEncode(text, core::ZUNOStringHelpers::UTF8StringEncoding)),
                  "core keeps only unreserved characters");

    urlDecodeString(anything);
    percentEncodeFormData(anything);
    parseParamsFromUrl(anything);
    vrqURLFromUserInput(anything);
    stringByAppendingUrlComponent(anything, text);
    fileName(anything);
    return 0;
}
