/*
 * Asks the system resolver for a host's addresses, IPv4 or IPv6, and returns the first that
 * converts to numeric text, or a null string when the lookup or every conversion fails.
 */
#include "platform/HostNames.h"

#include <netdb.h>
#include <sys/socket.h>

namespace zuno::platform {

QString firstAddress(const QString &hostName)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // One socket type keeps each address from being listed once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(hostName.toUtf8().constData(), nullptr, &hints, &found) != 0)
        return QString();
    QString address;
    for (const addrinfo *entry = found; entry && address.isNull(); entry = entry->ai_next) {
        char text[NI_MAXHOST];
        if (::getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) !=
            0)
            continue;
        address = QString::fromLatin1(text);
    }
    ::freeaddrinfo(found);
    return address;
}

} // namespace zuno::platform
