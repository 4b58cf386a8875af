/*
 * Turns a held method call into its one reply: finish() and fail() both go through send(), and the
 * flag shared by all copies lets only the first through, so later answers are dropped.
 */
#include "daemonlink/ZUNOObserverReply.h"

#include "daemonlink/ZUNOLinkProtocol.h"

namespace zuno::daemonlink {

ZUNOObserverReply::ZUNOObserverReply(const QDBusConnection &connection, const QDBusMessage &call)
    : m_connection(connection), m_call(call), m_sent(std::make_shared<bool>(false))
{
}

void ZUNOObserverReply::finish() const
{
    send(m_call.createReply());
}

void ZUNOObserverReply::fail(const QString &reason) const
{
    send(m_call.createErrorReply(ExceptionError, reason));
}

void ZUNOObserverReply::send(const QDBusMessage &reply) const
{
    if (*m_sent)
        return;
    *m_sent = true;
    m_connection.send(reply);
}

} // namespace zuno::daemonlink
