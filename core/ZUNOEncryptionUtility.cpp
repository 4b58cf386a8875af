#include "core/ZUNOEncryptionUtility.h"

#include "platform/ZUNOException.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <functional>

namespace zuno::core {

namespace {

constexpr int kAESKeySize = 16;
constexpr int kAESBlockSize = 16;
constexpr int kRSABits = 2048;

const QString kEncryptFailure =
    QStringLiteral("ZUNOSecureStorage encountered an internal error and is unable to encrypt data");
const QString kDecryptFailure =
    QStringLiteral("ZUNOSecureStorage encountered an internal error and is unable to decrypt data");

using ContextPtr = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using CipherPtr = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char *bytesOf(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

unsigned char *bytesOf(QByteArray &data)
{
    return reinterpret_cast<unsigned char *>(data.data());
}

quint32 randomNumber()
{
    quint32 number = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char *>(&number), sizeof number) != 1)
        throw ZUNOException(NSInternalInconsistencyException, kEncryptFailure);
    return number;
}

// One RSA operation with OAEP padding: encrypt or decrypt (init and run as a pair).
QByteArray rsaCipher(evp_pkey_st *key, const QByteArray &data, int (*init)(EVP_PKEY_CTX *),
                     int (*run)(EVP_PKEY_CTX *, unsigned char *, size_t *, const unsigned char *, size_t),
                     const QString &failure)
{
    ContextPtr context(EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
    size_t length = 0;
    if (!context || init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
        run(context.get(), nullptr, &length, bytesOf(data), size_t(data.size())) <= 0)
        throw ZUNOException(NSInternalInconsistencyException, failure);
    QByteArray output(qsizetype(length), '\0');
    if (run(context.get(), bytesOf(output), &length, bytesOf(data), size_t(data.size())) <= 0) {
        ZUNOEncryptionUtility::wipeData(output);
        throw ZUNOException(NSInternalInconsistencyException, failure);
    }
    output.resize(qsizetype(length));
    return output;
}

// AES-128-CBC over data with key and iv; a null array on failure.
QByteArray aesCipher(const QByteArray &data, const QByteArray &key, const QByteArray &iv, bool encrypt)
{
    CipherPtr context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    QByteArray output(data.size() + kAESBlockSize, '\0');
    int length = 0;
    int finalLength = 0;
    if (!context ||
        EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, bytesOf(key), bytesOf(iv),
                          encrypt ? 1 : 0) != 1 ||
        EVP_CipherUpdate(context.get(), bytesOf(output), &length, bytesOf(data), int(data.size())) != 1 ||
        EVP_CipherFinal_ex(context.get(), bytesOf(output) + length, &finalLength) != 1) {
        ZUNOEncryptionUtility::wipeData(output);
        return QByteArray();
    }
    output.resize(length + finalLength);
    return output.isNull() ? QByteArray("") : output;
}

// Runs cipher with the AES key of the phrase and wipes the key afterwards.
QByteArray withKeyOf(const QString &keyphrase, const std::function<QByteArray(const QByteArray &)> &cipher)
{
    QByteArray key = ZUNOEncryptionUtility::md5(keyphrase);
    QByteArray result = cipher(key);
    ZUNOEncryptionUtility::wipeData(key);
    return result;
}

} // namespace

void ZUNOEncryptionUtility::KeyDeleter::operator()(evp_pkey_st *key) const
{
    EVP_PKEY_free(key);
}

ZUNOEncryptionUtility &ZUNOEncryptionUtility::instance()
{
    static ZUNOEncryptionUtility utility;
    return utility;
}

ZUNOEncryptionUtility::ZUNOEncryptionUtility() : m_rsa(EVP_RSA_gen(kRSABits)) {}

ZUNOEncryptionUtility::~ZUNOEncryptionUtility() = default;

QByteArray ZUNOEncryptionUtility::RSAEncryptData(const QByteArray &data) const
{
    if (!m_rsa)
        throw ZUNOException(NSInternalInconsistencyException, kEncryptFailure);
    return rsaCipher(m_rsa.get(), data, EVP_PKEY_encrypt_init, EVP_PKEY_encrypt, kEncryptFailure);
}

QByteArray ZUNOEncryptionUtility::RSADecryptData(const QByteArray &data) const
{
    if (!m_rsa)
        throw ZUNOException(NSInternalInconsistencyException, kDecryptFailure);
    QByteArray plain = rsaCipher(m_rsa.get(), data, EVP_PKEY_decrypt_init, EVP_PKEY_decrypt, kDecryptFailure);
    if (plain.size() > maxRSAKeyphraseSize()) {
        wipeData(plain);
        throw ZUNOException(NSInternalInconsistencyException, kDecryptFailure);
    }
    return plain;
}

QByteArray ZUNOEncryptionUtility::AESEncryptData(const QByteArray &data, const QString &keyphrase)
{
    QByteArray iv(kAESBlockSize, '\0');
    if (RAND_bytes(bytesOf(iv), kAESBlockSize) != 1)
        return QByteArray();
    const QByteArray cipher =
        withKeyOf(keyphrase, [&](const QByteArray &key) { return aesCipher(data, key, iv, true); });
    return cipher.isNull() ? QByteArray() : iv + cipher;
}

QByteArray ZUNOEncryptionUtility::AESDecryptData(const QByteArray &data, const QString &keyphrase)
{
    if (data.size() < 2 * kAESBlockSize || data.size() % kAESBlockSize != 0)
        return QByteArray();
    const QByteArray iv = data.left(kAESBlockSize);
    const QByteArray cipher = data.mid(kAESBlockSize);
    return withKeyOf(keyphrase, [&](const QByteArray &key) { return aesCipher(cipher, key, iv, false); });
}

QByteArray ZUNOEncryptionUtility::md5(const QByteArray &data)
{
    QByteArray digest(kAESKeySize, '\0');
    unsigned int length = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), bytesOf(digest), &length, EVP_md5(), nullptr) != 1)
        return QByteArray();
    return digest;
}

QByteArray ZUNOEncryptionUtility::md5(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    const QByteArray digest = md5(bytes);
    wipeData(bytes);
    return digest;
}

QString ZUNOEncryptionUtility::randomRSAKeyphraseGenerator()
{
    return randomUTF8StringWithMaxBytes(maxRSAKeyphraseSize());
}

QString ZUNOEncryptionUtility::keyphrasePool()
{
    static const QString pool = [] {
        QString characters;
        const std::pair<char16_t, char16_t> ranges[] = {
            {u'!', u'~'},     // 94 printable ASCII
            {0x00C0, 0x00FF}, // 64 Latin-1 letters
            {0x03B1, 0x03C9}, // 25 Greek small letters
            {0x0430, 0x044F}, // 32 Cyrillic small letters
        };
        for (const auto &[first, last] : ranges) {
            for (char16_t c = first; c <= last; ++c)
                characters.append(QChar(c));
        }
        characters.append(QChar(0x20AC)); // euro sign
        characters.append(QChar(0x2211)); // n-ary summation
        return characters;
    }();
    return pool;
}

QString ZUNOEncryptionUtility::randomUTF8StringWithMaxBytes(int maxBytes)
{
    const QString pool = keyphrasePool();
    QString text;
    qsizetype bytes = 0;
    for (;;) {
        const QChar next = pool.at(qsizetype(randomNumber() % quint32(pool.size())));
        const qsizetype nextBytes = next.unicode() < 0x80 ? 1 : (next.unicode() < 0x800 ? 2 : 3);
        if (bytes + nextBytes >= maxBytes)
            return text;
        text.append(next);
        bytes += nextBytes;
    }
}

void ZUNOEncryptionUtility::wipeData(QByteArray &data)
{
    if (!data.isEmpty() && data.isDetached())
        OPENSSL_cleanse(data.data(), size_t(data.size()));
    data.clear();
}

void ZUNOEncryptionUtility::wipeText(QString &text)
{
    if (!text.isEmpty() && text.isDetached())
        OPENSSL_cleanse(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

} // namespace zuno::core
