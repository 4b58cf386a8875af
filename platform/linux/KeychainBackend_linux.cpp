/*
 * Forwards keychain calls to a backend chosen once: the desktop's Secret Service when the session
 * bus offers it and it opens, otherwise a keychain file. SystemKeychain makes that choice when a
 * call first needs a backend, not when it is constructed. KeychainBackend::instance and install
 * both go through the same Injectable, so they must name the same pair of types.
 */
#include "platform/Buses.h"
#include "platform/FileKeychain.h"
#include "platform/Injectable.h"
#include "platform/KeychainBackend.h"
#include "platform/PathMap.h"

#include <QDBusConnectionInterface>
#include <mutex>

namespace zuno::platform {

namespace {

const QString kSecretServiceName = QStringLiteral("org.freedesktop.secrets");

// Asked without starting anything: a running service, or one the bus can start.
bool sessionBusOffersSecretService()
{
    const QDBusConnection bus = sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    QDBusConnectionInterface *interface = bus.interface();
    // A failed bus call yields a default value, false or an empty list, and so counts as not
    // offered.
    return interface->isServiceRegistered(kSecretServiceName).value() ||
           interface->activatableServiceNames().value().contains(kSecretServiceName);
}

std::unique_ptr<KeychainBackend> chooseSystemKeychain()
{
    if (sessionBusOffersSecretService()) {
        // Being offered is not enough: a null result here falls through to the file keychain.
        if (auto secretService = openSecretServiceKeychain())
            return secretService;
    }
    return std::make_unique<FileKeychain>(mapPath(QStringLiteral("~/Library/Keychains/login.keychain")));
}

// The keychain chosen at its first use, for the rest of the process. Nothing is asked of
// the bus before, so a process that installed another keychain never touches the desktop's.
class SystemKeychain : public KeychainBackend {
public:
    KeychainResult findGenericPassword(const QString &service, const QString &account,
                                       KeychainItem *item) override
    {
        return backend().findGenericPassword(service, account, item);
    }
    KeychainResult addGenericPassword(const QString &service, const QString &account,
                                      const QByteArray &secret) override
    {
        return backend().addGenericPassword(service, account, secret);
    }
    KeychainResult modifySecret(const QByteArray &reference, const QByteArray &secret) override
    {
        return backend().modifySecret(reference, secret);
    }
    KeychainResult copyContent(const QByteArray &reference, KeychainItem *item) override
    {
        return backend().copyContent(reference, item);
    }

private:
    // The forwarded calls all come through here. Threads that arrive during the first choice wait
    // for it in call_once, and the pointer is not replaced afterwards, so the reference stays good
    // as long as this object lives.
    KeychainBackend &backend()
    {
        std::call_once(m_chosen, [this] { m_backend = chooseSystemKeychain(); });
        return *m_backend;
    }

    std::once_flag m_chosen;
    std::unique_ptr<KeychainBackend> m_backend;
};

} // namespace

KeychainBackend &KeychainBackend::instance()
{
    return Injectable<KeychainBackend, SystemKeychain>::instance();
}

void KeychainBackend::install(KeychainBackend *backend)
{
    Injectable<KeychainBackend, SystemKeychain>::install(backend);
}

} // namespace zuno::platform
