#pragma once
// The installer's machine-readable progress ("-verboseR"): lines such as
// "installer:%12.345678".

#include "packaging/PuppetStringReader.h"

namespace zuno::packaging {

class PS_PKG : public PuppetStringReader {
public:
    // -1 without a "%"; else the number after the last "%", truncated toward zero (0 when
    // no number follows).
    qint32 getPercentFromString(const QString &text) const override;
};

} // namespace zuno::packaging
