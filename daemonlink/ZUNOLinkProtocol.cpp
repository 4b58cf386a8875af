/*
 * Converts D-Bus failures to ZUNOError with the error name as domain, which provesNonDelivery()
 * then compares with a fixed list.
 */
#include "daemonlink/ZUNOLinkProtocol.h"

namespace zuno::daemonlink::ZUNOLinkProtocol {

ZUNOError linkError(const QDBusError &error)
{
    // An error without a text is described by its name.
    const QString message = error.message().isEmpty() ? error.name() : error.message();
    return ZUNOError::withMessage(error.name(), 0, message);
}

ZUNOError linkError(const QDBusMessage &errorReply)
{
    return linkError(QDBusError(errorReply));
}

bool provesNonDelivery(const ZUNOError &error)
{
    // Time-outs such as NoReply are left out: the daemon may have carried out the call already.
    static const QStringList names = {
        QDBusError::errorString(QDBusError::ServiceUnknown),
        QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
        QDBusError::errorString(QDBusError::UnknownObject),
        QDBusError::errorString(QDBusError::Disconnected),
    };
    return names.contains(error.domain());
}

} // namespace zuno::daemonlink::ZUNOLinkProtocol
