#pragma once
// Reads a line with every known reader in turn: asr's (PS_ASR), then the installer's
// (PS_PKG).

#include "packaging/PuppetStringReader.h"

#include <memory>
#include <vector>

namespace zuno::packaging {

class PuppetStringDelegate : public PuppetStringReader {
public:
    PuppetStringDelegate();

    // The first result of 0 or more; -1 for a null text or when no reader finds progress.
    qint32 getPercentFromString(const QString &text) const override;

    const std::vector<std::unique_ptr<PuppetStringReader>> &readers() const { return m_readers; }

private:
    std::vector<std::unique_ptr<PuppetStringReader>> m_readers;
};

} // namespace zuno::packaging
