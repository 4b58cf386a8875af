#pragma once
// Reading what a child wrote to a descriptor of ours.

#include <QByteArray>

namespace zuno::platform {
class ChildProcess;
}

namespace zuno::testing {

// Everything fd delivers until end of file (blocking).
QByteArray readToEnd(int fd);

// What child writes to its standard output until it closes it (or ten seconds passed).
QByteArray standardOutputOf(platform::ChildProcess &child);

} // namespace zuno::testing
