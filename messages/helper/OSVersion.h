#pragma once
// The running system's version as zunoHelper reads it: the major and minor part of
// "/usr/bin/sw_vers -productVersion".

#include <QString>

namespace zuno::helper {

struct OSVersion {
    int major = 0;
    int minor = 0;
    // The decimal number major.minor as "%1.1lf" ("10.10" gives "10.1"): the stored OSVersion.
    QString storedText() const;
    // Part by part as whole numbers, so 10.10 is later than 10.7.
    bool isAtLeast(int major, int minor) const;
};

// The output of "/usr/bin/sw_vers -productVersion" without its trailing newlines; "" when
// the tool cannot be run.
QString swVersResults();

// The text up to the second dot as major and minor; a missing part counts 0.
OSVersion osVersionString(const QString &productVersion);

} // namespace zuno::helper
