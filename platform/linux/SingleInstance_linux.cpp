// The name and the object on the session bus. The object is exported before the name is asked
// for, so that a start racing this one never finds the name owned and the object missing.
#include "platform/SingleInstance.h"

#include "platform/Buses.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace zuno::platform {

SingleInstance::SingleInstance(const QString &service, const QString &path, const QString &interface)
    : m_service(service), m_path(path), m_interface(interface)
{
}

SingleInstance::~SingleInstance()
{
    if (m_owner)
        m_connection.unregisterService(m_service);
    if (m_exported)
        m_connection.unregisterObject(m_path);
}

SingleInstance::Claim SingleInstance::claim(QObject *object, const QString &method,
                                            const QVariantList &arguments, QString *errorMessage)
{
    const auto fail = [errorMessage](Claim claim, const QString &why) {
        if (errorMessage)
            *errorMessage = why;
        return claim;
    };
    if (!locateSessionBus())
        return fail(Claim::NoBus, QStringLiteral("There is no session bus."));
    m_connection = sessionBus();
    if (!m_connection.isConnected())
        return fail(Claim::NoBus,
                    QStringLiteral("The session bus is not available: %1").arg(busFailure(m_connection)));
    if (m_owner)
        return Claim::Owner;

    // The owner may end between our request for the name and our call: then the name is free,
    // and one more round takes it.
    for (int round = 0;; ++round) {
        if (!m_exported) {
            m_exported = m_connection.registerObject(m_path, m_interface, object,
                                                     QDBusConnection::ExportAllSlots |
                                                         QDBusConnection::ExportAdaptors);
            if (!m_exported)
                return fail(Claim::NoBus, QStringLiteral("The object %1 cannot be exported.").arg(m_path));
        }
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> request =
            m_connection.interface()->registerService(m_service, QDBusConnectionInterface::DontQueueService,
                                                      QDBusConnectionInterface::DontAllowReplacement);
        if (!request.isValid())
            return fail(Claim::NoBus, QStringLiteral("The name %1 cannot be requested: %2")
                                          .arg(m_service, request.error().message()));
        if (request.value() == QDBusConnectionInterface::ServiceRegistered) {
            m_owner = true;
            return Claim::Owner;
        }
        m_connection.unregisterObject(m_path);
        m_exported = false;

        QDBusMessage call = QDBusMessage::createMethodCall(m_service, m_path, m_interface, method);
        call.setArguments(arguments);
        const QDBusMessage reply = m_connection.call(call, QDBus::Block, kForwardAnswerMs);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return Claim::Forwarded;
        const bool nameWentAway =
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
        if (!nameWentAway || round == 1)
            return fail(Claim::ForwardFailed, reply.errorMessage());
    }
}

} // namespace zuno::platform
