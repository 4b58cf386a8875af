/*
 * Collects output up to its end, from a descriptor with blocking reads or from a child by pumping
 * it under a time limit.
 */
#include "testing/Descriptors.h"

#include "platform/ChildProcess.h"
#include "testing/Wait.h"

#include <cerrno>
#include <unistd.h>

namespace zuno::testing {

QByteArray readToEnd(int fd)
{
    QByteArray data;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        // A signal that interrupts the read is no end of the data, so the read is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        // Another error ends the loop like end of file does: the caller gets what came before it.
        if (n < 0)
            break;
        data.append(buffer, n);
    }
    return data;
}

QByteArray standardOutputOf(platform::ChildProcess &child)
{
    using Channel = platform::ChildProcess::Channel;
    QByteArray output;
    waitUntil(
        [&] {
            // Pieces from the other channel are taken as well, but dropped.
            child.pump(50, [&](Channel channel, const QByteArray &data) {
                if (channel == Channel::Stdout)
                    output += data;
            });
            return !child.isOutputOpen(Channel::Stdout);
        },
        std::chrono::seconds(10));
    return output;
}

} // namespace zuno::testing
