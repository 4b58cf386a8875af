#pragma once
// The ciphers of the secure in-memory storage (ZUNOSecureDictionary), with the process-wide
// RSA-2048 key pair that protects each dictionary's key phrase. The key pair is made in
// memory at first use (exponent 65537) and never leaves the process, so a value encrypted
// here can only be read back by this process.
//
// Values are AES-128-CBC with PKCS#7 padding under the MD5 digest of a key phrase; each
// encryption draws a random 16-byte IV and puts it in front of the ciphertext. Buffers that
// held a key or plaintext here are overwritten before they are freed.
//
// Thread safety: instance() may be called from any thread; the operations keep no state.

#include <QByteArray>
#include <QString>

#include <memory>

struct evp_pkey_st;

namespace zuno::core {

// The name of the exceptions raised for a failure inside the secure storage.
inline const QString NSInternalInconsistencyException = QStringLiteral("NSInternalInconsistencyException");

class ZUNOEncryptionUtility {
public:
    static ZUNOEncryptionUtility &instance();

    // RSA with OAEP padding under the process's key pair. Failures raise ZUNOException
    // (NSInternalInconsistencyException) "ZUNOSecureStorage encountered an internal error
    // and is unable to encrypt data" / "... decrypt data".
    QByteArray RSAEncryptData(const QByteArray &data) const;
    QByteArray RSADecryptData(const QByteArray &data) const;

    // AES under md5(keyphrase); a null array when the cipher fails (for decryption also
    // when data is not IV + whole blocks, or its padding is wrong).
    static QByteArray AESEncryptData(const QByteArray &data, const QString &keyphrase);
    static QByteArray AESDecryptData(const QByteArray &data, const QString &keyphrase);

    // The 16-byte MD5 digest of the bytes, or of the text's UTF-8 bytes.
    static QByteArray md5(const QByteArray &data);
    static QByteArray md5(const QString &text);

    // The RSA block size (256) less 41: a key phrase stays below it, so that it fits the
    // 214 bytes that OAEP leaves.
    static constexpr int maxRSAKeyphraseSize() { return 215; }
    // A new key phrase: randomUTF8StringWithMaxBytes(maxRSAKeyphraseSize()).
    static QString randomRSAKeyphraseGenerator();
    // Random characters from a fixed pool of 217 (ASCII, Latin, Greek, Cyrillic and two
    // symbols), added one by one while the UTF-8 form stays below maxBytes bytes.
    static QString randomUTF8StringWithMaxBytes(int maxBytes);
    // The 217 characters the phrases are drawn from.
    static QString keyphrasePool();

    // Overwrites the buffer (when this copy is its only owner) and empties it.
    static void wipeData(QByteArray &data);
    static void wipeText(QString &text);

private:
    ZUNOEncryptionUtility();
    ~ZUNOEncryptionUtility();
    ZUNOEncryptionUtility(const ZUNOEncryptionUtility &) = delete;
    ZUNOEncryptionUtility &operator=(const ZUNOEncryptionUtility &) = delete;

    struct KeyDeleter {
        void operator()(evp_pkey_st *key) const;
    };
    std::unique_ptr<evp_pkey_st, KeyDeleter> m_rsa;
};

} // namespace zuno::core
