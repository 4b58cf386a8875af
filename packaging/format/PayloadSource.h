#pragma once
// A stream of payload bytes read as it is needed, which payload extraction (CpioPayload) and
// the shared libarchive steps (LibArchive.h) both take.

#include "platform/ZUNOError.h"

#include <QtGlobal>
#include <functional>

namespace zuno::packaging {

// Gives up to max bytes of a stream into buffer: 0 at its end, -1 with the error.
using PayloadSource = std::function<qint64(char *buffer, qint64 max, ZUNOError *error)>;

} // namespace zuno::packaging
