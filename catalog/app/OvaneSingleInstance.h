#pragma once
// One Ovane per user session: the first start owns "com.zunosoftware.ovane" on the session bus;
// a later start hands its link (or a reopen) to it and ends.

#include "platform/SingleInstance.h"

#include <QObject>
#include <QString>

namespace ovane {

class OvaneSingleInstance : public QObject {
    Q_OBJECT
public:
    using Claim = zuno::platform::SingleInstance::Claim;

    explicit OvaneSingleInstance(QObject *parent = nullptr);

    // Claims "com.zunosoftware.ovane" with the object "/com/zunosoftware/ovane" (interface
    // "com.zunosoftware.ovane.Application": Activate(), OpenURL(s)). When another process owns
    // it, hands link over with OpenURL when it is an ovane link, else calls Activate, and
    // answers Forwarded, or ForwardFailed with errorMessage set. NoBus (errorMessage set): Ovane
    // runs alone.
    Claim claim(const QString &link, QString *errorMessage = nullptr);

    // The connection of the name; an adaptor made as a child of the exported object
    // (connection().objectRegisteredAt(path)) adds its interface to the same path.
    QDBusConnection connection() const { return m_instance.connection(); }
    // "/com/zunosoftware/ovane".
    static QString objectPath();

    // Whether link begins with the scheme "ovane:" (letter case aside, as schemes go).
    static bool isOvaneLink(const QString &link);

signals:
    // Emitted on the main thread after the caller has had its answer.
    void activateRequested();
    void openUrlRequested(const QString &link);

private:
    zuno::platform::SingleInstance m_instance;
    QObject *m_exported;
};

} // namespace ovane
