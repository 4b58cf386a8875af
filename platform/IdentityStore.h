#pragma once
// The signing identities (a certificate chain with its private key) kept for a keychain
// file K of the user's: the files of the folder "K.identities", which must be the user's
// own and closed to everybody else (mode 0700). Each file is a PKCS#12 file (*.p12, *.pfx)
// without a password, or a PEM file (*.pem) holding the chain and the unencrypted key. A file
// that group or others may read is refused with a trace naming it, as ssh refuses keys, and so
// is one larger than 1 MiB; a link or another kind of item is never opened for reading.

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace zuno::platform {

class SigningIdentity {
public:
    // The leaf certificate's common name; empty when it has none.
    QString commonName() const { return m_commonName; }
    // The PKCS#12 friendly name, else the common name.
    QString label() const { return m_label; }
    // DER certificates, the leaf first.
    QList<QByteArray> chain() const { return m_chain; }
    // The RSA key's size in bytes: the size of its signatures; 0 for a key of another kind.
    int rsaSize() const;
    // An RSA PKCS#1 v1.5 signature over a 20-byte SHA-1 digest; empty when it cannot sign.
    QByteArray signSha1Digest(const QByteArray &digest) const;

private:
    friend class IdentityStore;
    struct Key;

    QString m_commonName;
    QString m_label;
    QList<QByteArray> m_chain;
    std::shared_ptr<Key> m_key;
};

class IdentityStore {
public:
    // keychainPath is the keychain file's path as the host knows it, already mapped.
    explicit IdentityStore(const QString &keychainPath);

    // Reads the folder; false, with the reason, when it is missing or open to others.
    bool open(QString *reason = nullptr);
    // The identities read by open(), in file name order; unreadable files are left out.
    QList<SigningIdentity> identities() const { return m_identities; }
    QString folder() const { return m_folder; }

private:
    QString m_folder;
    QList<SigningIdentity> m_identities;
};

} // namespace zuno::platform
