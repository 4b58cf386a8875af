#pragma once
// Qt's warnings of an object used from a thread that is not its own ("Timers cannot be
// stopped from another thread", "Cannot create children for a parent that is in a different
// thread", ...) turned into test failures. Qt only warns and goes on, so the fault shows as a
// line in the output, or as a crash much later; the GUI and web test mains install this, and
// such a warning fails the test that runs when it comes, naming the warning.

#include <QString>

namespace zuno::testing {

// Installs the message handler (every other message goes on to Qt's handler as before). A
// warning that comes while no test runs (before the first, between two, after the last) is
// counted for threadWarningsOutsideTests and printed.
void failOnQtThreadWarnings();

// Whether the message is one of Qt's warnings of a use from another thread.
bool isQtThreadWarning(const QString &message);

// The warnings that came while no test ran; a test main fails its run when there were any.
int threadWarningsOutsideTests();

} // namespace zuno::testing
