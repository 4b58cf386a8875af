#pragma once
// asr's copy progress: a "Copying" line holds the tens reached so far ("....10....20") and
// a full stop for every 2 percent since.

#include "packaging/PuppetStringReader.h"

namespace zuno::packaging {

class PS_ASR : public PuppetStringReader {
public:
    // -1 without "Copying"; else the highest of 100, 90, ..., 10 found anywhere in the line
    // (0 when none is), plus 2 for each full stop that ends it.
    qint32 getPercentFromString(const QString &text) const override;
};

} // namespace zuno::packaging
