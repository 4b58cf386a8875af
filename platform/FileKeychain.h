#pragma once
// The keychain of a headless machine: one encrypted file of items. The file holds a property
// list {"Version", "Items": [{"Id", "Class", "Attributes", "Data"}]} sealed with AES-256-GCM;
// the 32-byte key lies beside it in "<file>.key" (mode 0600), made on first write. Every
// change is a read-modify-write under a lock on "<file>.lock", replacing the file atomically,
// so several processes may share one store. Generic passwords are items of class "genp"
// with the attributes "service" and "account"; other classes (certificates, keys,
// identities) can join them with attributes of their own.

#include "platform/KeychainBackend.h"

#include <QVariantMap>

namespace zuno::platform {

class FileKeychain : public KeychainBackend {
public:
    // path: the store file; its folder is made (mode 0700) on first write.
    explicit FileKeychain(const QString &path);

    QString path() const { return m_path; }

    KeychainResult findGenericPassword(const QString &service, const QString &account,
                                       KeychainItem *item) override;
    KeychainResult addGenericPassword(const QString &service, const QString &account,
                                      const QByteArray &secret) override;
    KeychainResult modifySecret(const QByteArray &reference, const QByteArray &secret) override;
    KeychainResult copyContent(const QByteArray &reference, KeychainItem *item) override;

private:
    KeychainResult readItems(QVariantList &items) const;
    // Runs change on the stored items under the lock and writes them back when it succeeds.
    KeychainResult modifyItems(const std::function<KeychainResult(QVariantList &)> &change);

    QString m_path;
};

} // namespace zuno::platform
