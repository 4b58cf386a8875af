// Base64 from outside (tokens, payloads): any text decodes without a crash, decoding is
// stable, and every byte string comes back from its encoding.
#include "core/ZUNOBase64.h"
#include "fuzz/FuzzInput.h"

using namespace zuno;
using namespace zuno::core::ZUNOBase64;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool withNewlines = input.ConsumeBool();
    const std::string raw = input.ConsumeRandomLengthString(512);
    const QByteArray bytes(raw.data(), qsizetype(raw.size()));
    const QString text = fuzz::textFrom(input, 1024);

    for (bool lines : {false, true})
        fuzz::require(decodeBase64(encodeBase64WithNewlines(bytes, lines), lines) == bytes,
                      "bytes come back from their encoding");
    const QByteArray decoded = decodeBase64(text, withNewlines);
    fuzz::require(decodeBase64(encodeBase64WithNewlines(decoded, withNewlines), withNewlines) == decoded,
                  "what was decoded encodes and decodes to itself");
    return 0;
}
