#pragma once
// Reads one line of a system tool's output as a percentage of its work.

#include <QString>

namespace zuno::packaging {

class PuppetStringReader {
public:
    virtual ~PuppetStringReader() = default;
    // The percentage the line reports, or -1 when it reports none.
    virtual qint32 getPercentFromString(const QString &text) const = 0;
};

} // namespace zuno::packaging
