#pragma once
// The keychain of a headless machine: a key-file keychain of KeychainStore.h. The file holds
// a property list {"Version", "Items": [{"Id", "Class", "Attributes", "Data"}]} sealed with
// AES-256-GCM; the 32-byte key lies beside it in "<file>.key" (mode 0600), made on first
// write. Every change is a read-modify-write under a lock on "<file>.lock", replacing the file
// atomically, so several processes may share one store. Generic passwords are items of class
// "genp" with the attributes "service" and "account"; the keychain store keeps certificates
// and keys beside them.

#include "platform/KeychainBackend.h"

#include <memory>

namespace zuno::platform {

class Keychain;

class FileKeychain : public KeychainBackend {
public:
    // path: the store file; its folder is made (mode 0700) on first write.
    explicit FileKeychain(const QString &path);
    ~FileKeychain() override;

    QString path() const { return m_path; }

    KeychainResult findGenericPassword(const QString &service, const QString &account,
                                       KeychainItem *item) override;
    KeychainResult addGenericPassword(const QString &service, const QString &account,
                                      const QByteArray &secret) override;
    // A reference whose item is gone answers errSecItemNotFound, as with every backend.
    KeychainResult modifySecret(const QByteArray &reference, const QByteArray &secret) override;
    KeychainResult copyContent(const QByteArray &reference, KeychainItem *item) override;

private:
    QString m_path;
    std::shared_ptr<Keychain> m_store;
};

} // namespace zuno::platform
