#pragma once
// Who this computer is: the hardware UUID that names it to the management server, and the
// hardware addresses of its interfaces by interface name ("en0", "en1", and the host's own
// names). The address table is filled once per process, and again only while it is empty
// or after another interface source was installed.

#include <QString>
#include <QVariantMap>

namespace zuno::support {

class ZUNOHardwareIdentification {
public:
    static QString getHardwareUUID();
    // The address of "en0" (or "en1") with "." between its bytes; "" when there is none.
    static QString getMacAddress();
    static QString getAltMacAddress();
    // Interface name -> address with "." between its bytes ("" for an interface without one).
    static QVariantMap getAllMacAddresses();
};

} // namespace zuno::support
