// XML entities in both libraries: decoding undoes encoding for any text, and any text
// decodes without a crash.
#include "core/ZUNOString.h"
#include "fuzz/FuzzInput.h"
#include "support/ZUNOXml.h"

using namespace zuno;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const QString text = fuzz::textFrom(input, 1024);
    fuzz::require(core::ZUNOString::xmlEntityDecode(core::ZUNOString::xmlEntityEncode(text)) == text,
                  "core: decoding undoes encoding");
    fuzz::require(support::ZUNOXml::xmlEntityDecode(support::ZUNOXml::xmlEntityEncode(text)) == text,
                  "support: decoding undoes encoding");
    const QString encoded = core::ZUNOString::xmlEntityEncode(text);
    for (QChar special : {u'<', u'>', u'"', u'\''})
        fuzz::require(!encoded.contains(special), "no special character is left");
    return 0;
}
