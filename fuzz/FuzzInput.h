#pragma once
// What the fuzz targets share: texts drawn from the fuzzer's bytes, and a check that stops
// the run (and keeps the input) when a property does not hold.

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

namespace zuno::fuzz {

// A text of at most maxLength bytes: UTF-8 (invalid sequences become U+FFFD), or raw
// UTF-16 when the fuzzer chooses, so that lone surrogates occur too.
inline QString textFrom(FuzzedDataProvider &input, size_t maxLength = 256)
{
    const bool utf16 = input.ConsumeBool();
    const std::string bytes = input.ConsumeRandomLengthString(maxLength);
    if (!utf16)
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    return QString(reinterpret_cast<const QChar *>(bytes.data()), qsizetype(bytes.size() / 2));
}

// Stops the run with what failed: libFuzzer keeps the input as a crash.
inline void require(bool holds, const char *what)
{
    if (holds)
        return;
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
}

} // namespace zuno::fuzz
