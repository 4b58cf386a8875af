#pragma once
// One running copy of a program per user session. The first start owns a well-known name on
// the session bus and exports an object under it; a later start finds the name taken and hands
// its request to that object instead of running a second copy.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantList>

namespace zuno::platform {

class SingleInstance {
public:
    enum class Claim {
        Owner,         // this process owns the name and serves the object
        Forwarded,     // another process owns it and took the request
        ForwardFailed, // another process owns it and did not take the request
        NoBus,         // there is no session bus to claim the name on
    };

    // The name on the session bus, the object's path and its interface.
    SingleInstance(const QString &service, const QString &path, const QString &interface);
    // Gives the name and the object back when this instance holds them.
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // Claims the name. As its owner, serves object's public slots as the interface's methods
    // at the path (adaptors made as object's children add their interfaces to the same path);
    // the calls arrive on object's thread. When another process owns the name, calls
    // method(arguments) on its object instead and waits for its answer (at most
    // kForwardAnswerMs). errorMessage says why for ForwardFailed (the bus's reason) and NoBus.
    Claim claim(QObject *object, const QString &method, const QVariantList &arguments,
                QString *errorMessage = nullptr);

    // The connection the name is claimed on (the process's session bus).
    QDBusConnection connection() const { return m_connection; }

    static constexpr int kForwardAnswerMs = 5000;

private:
    QString m_service;
    QString m_path;
    QString m_interface;
    QDBusConnection m_connection{QString()};
    bool m_exported = false;
    bool m_owner = false;
};

} // namespace zuno::platform
