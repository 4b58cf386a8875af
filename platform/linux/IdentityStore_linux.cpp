/*
 * Loads signing identities, each a private key with its certificates, from a folder beside the
 * keychain file, and signs SHA-1 digests with their RSA keys. IdentityStore::open checks the
 * folder's owner and mode, then reads each matching file under the same rule, parses it as PEM or
 * PKCS#12 by its suffix and skips what it cannot use. Both parsers fill a Parsed whose leaf
 * certificate comes first; the key in it then passes to a shared SigningIdentity::Key, which frees
 * it with its last user.
 */
#include "platform/IdentityStore.h"

#include "platform/Trace.h"
#include "platform/linux/RegularFileRead.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zuno::platform {

// Owns one reference to an OpenSSL key. Copying is disabled because two owners would free it
// twice; identities share it through a shared_ptr instead.
struct SigningIdentity::Key {
    explicit Key(EVP_PKEY *key) : pkey(key) {}
    ~Key() { EVP_PKEY_free(pkey); }
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
    EVP_PKEY *pkey;
};

namespace {

// The largest identity file read, far above a real one (a chain of a few certificates with its
// key takes some kilobytes); a larger one is ignored, and never read whole.
constexpr qint64 kLargestIdentityFile = qint64(1) << 20;

using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;
using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

// The certificates free themselves but the key is a bare pointer, so the caller of a parser must
// take the key over even when parsing fails.
struct Parsed {
    EVP_PKEY *key = nullptr;
    std::vector<X509Ptr> certificates; // the leaf first once sorted
    QString friendlyName;
};

QByteArray derOf(X509 *certificate)
{
    unsigned char *der = nullptr;
    // Given a null pointer, i2d_X509 allocates the buffer itself, which is why it is released with
    // OPENSSL_free once copied.
    const int length = i2d_X509(certificate, &der);
    if (length <= 0)
        return {};
    QByteArray bytes(reinterpret_cast<const char *>(der), length);
    OPENSSL_free(der);
    return bytes;
}

QString commonNameOf(X509 *certificate)
{
    X509_NAME *subject = X509_get_subject_name(certificate);
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index < 0)
        return QString();
    unsigned char *utf8 = nullptr;
    const int length =
        ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
    if (length < 0)
        return QString();
    const QString name = QString::fromUtf8(reinterpret_cast<const char *>(utf8), length);
    OPENSSL_free(utf8);
    return name;
}

// A PEM key that wants a password is refused rather than asked for.
int noPassword(char *, int, int, void *)
{
    return -1;
}

bool parsePkcs12(const QByteArray &data, Parsed *parsed)
{
    BioPtr bio(BIO_new_mem_buf(data.constData(), int(data.size())), BIO_free);
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(d2i_PKCS12_bio(bio.get(), nullptr), PKCS12_free);
    if (!p12)
        return false;
    X509 *leaf = nullptr;
    STACK_OF(X509) *others = nullptr;
    // An empty password and none are two encodings; a file may use either.
    if (!PKCS12_parse(p12.get(), "", &parsed->key, &leaf, &others) &&
        !PKCS12_parse(p12.get(), nullptr, &parsed->key, &leaf, &others))
        return false;
    if (leaf) {
        const unsigned char *alias = X509_alias_get0(leaf, nullptr);
        if (alias)
            parsed->friendlyName = QString::fromUtf8(reinterpret_cast<const char *>(alias));
        parsed->certificates.push_back(X509Ptr(leaf, X509_free));
    }
    // Shifting moves each certificate out of the stack in order, so only the empty stack is left
    // to free.
    while (others && sk_X509_num(others) > 0)
        parsed->certificates.push_back(X509Ptr(sk_X509_shift(others), X509_free));
    sk_X509_free(others);
    return parsed->key && !parsed->certificates.empty();
}

bool parsePem(const QByteArray &data, Parsed *parsed)
{
    {
        // Reading skips the blocks that hold no certificate, such as the key.
        BioPtr certificates(BIO_new_mem_buf(data.constData(), int(data.size())), BIO_free);
        while (X509 *certificate = PEM_read_bio_X509(certificates.get(), nullptr, noPassword, nullptr))
            parsed->certificates.push_back(X509Ptr(certificate, X509_free));
        // The loop ends with a failed read, which leaves an error in OpenSSL's queue; it is
        // cleared so that a later call is not blamed for it.
        ERR_clear_error();
    }
    // A second BIO over the same bytes, since the first was read to its end; the key may stand
    // before or after the certificates.
    BioPtr bio(BIO_new_mem_buf(data.constData(), int(data.size())), BIO_free);
    parsed->key = PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassword, nullptr);
    if (!parsed->key || parsed->certificates.empty())
        return false;
    // The leaf is the certificate of the key.
    auto &chain = parsed->certificates;
    for (auto it = chain.begin(); it != chain.end(); ++it) {
        if (X509_check_private_key(it->get(), parsed->key) == 1) {
            // Moves the leaf to the front and keeps the order of the others: A, B, leaf, C becomes
            // leaf, A, B, C.
            std::rotate(chain.begin(), it, it + 1);
            return true;
        }
    }
    return false;
}

// The content of a file of the user's own that nobody else may read, of at most
// kLargestIdentityFile bytes, opened without following a link or waiting for a FIFO's writer;
// null for any other item.
QByteArray readPrivateFile(const QString &path)
{
    UniqueDescriptor fd;
    struct stat st {};
    if (openRegularFile(path, &fd, &st, nullptr) != RegularFileOpen::Opened)
        return {};
    // Mode 0600 passes, while 0640 leaves 040 after the mask and is refused.
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        ZUNO_TRACE_ERROR(QStringLiteral("Identity file %1 is open to others; it is ignored.").arg(path));
        return {};
    }
    if (st.st_size > kLargestIdentityFile) {
        ZUNO_TRACE_ERROR(QStringLiteral("Identity file %1 is larger than %2 bytes; it is ignored.")
                             .arg(path)
                             .arg(kLargestIdentityFile));
        return {};
    }
    QByteArray data(qsizetype(st.st_size), Qt::Uninitialized);
    if (!readExactly(fd.get(), st.st_size, data.data()))
        return {};
    return data;
}

} // namespace

// The length in bytes of a signature by this key, 256 for a 2048-bit one; 0 means no key or one
// that is not RSA, which signSha1Digest relies on.
int SigningIdentity::rsaSize() const
{
    if (!m_key || EVP_PKEY_get_base_id(m_key->pkey) != EVP_PKEY_RSA)
        return 0;
    return EVP_PKEY_get_size(m_key->pkey);
}

// Takes the 20 bytes of a finished SHA-1 digest, not the message; nothing is hashed here. Naming
// SHA-1 to the context makes the PKCS#1 padding include the digest's algorithm identifier. An
// empty array means failure.
QByteArray SigningIdentity::signSha1Digest(const QByteArray &digest) const
{
    if (rsaSize() == 0 || digest.size() != 20)
        return {};
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(m_key->pkey, nullptr),
                                                                    EVP_PKEY_CTX_free);
    size_t length = size_t(rsaSize());
    QByteArray signature(qsizetype(length), '\0');
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha1()) <= 0 ||
        EVP_PKEY_sign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                      reinterpret_cast<const unsigned char *>(digest.constData()),
                      size_t(digest.size())) <= 0)
        return {};
    signature.resize(qsizetype(length));
    return signature;
}

// For login.keychain the folder is login.keychain.identities, next to it.
IdentityStore::IdentityStore(const QString &keychainPath)
    : m_folder(keychainPath + QStringLiteral(".identities"))
{
}

// Fails only when the folder is unusable: a file that cannot be read or parsed is skipped, so true
// can come with an empty list. The earlier list is dropped first, even when the call then fails.
bool IdentityStore::open(QString *reason)
{
    m_identities.clear();
    struct stat st {};
    const QByteArray folder = QFile::encodeName(m_folder);
    if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (reason)
            *reason = QStringLiteral("No identities at %1").arg(m_folder);
        return false;
    }
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        if (reason)
            *reason = QStringLiteral("The identity folder %1 is open to others").arg(m_folder);
        return false;
    }
    const QStringList names = QDir(m_folder).entryList(
        {QStringLiteral("*.p12"), QStringLiteral("*.pfx"), QStringLiteral("*.pem")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QString path = m_folder + QLatin1Char('/') + name;
        const QByteArray data = readPrivateFile(path);
        if (data.isNull())
            continue;
        Parsed parsed;
        const bool read =
            name.endsWith(QLatin1String(".pem")) ? parsePem(data, &parsed) : parsePkcs12(data, &parsed);
        SigningIdentity identity;
        // Taken over before the result is checked, so that the key of a file that is then rejected
        // is freed too; EVP_PKEY_free accepts a null key.
        identity.m_key = std::make_shared<SigningIdentity::Key>(parsed.key);
        if (!read)
            continue;
        identity.m_commonName = commonNameOf(parsed.certificates.front().get());
        identity.m_label = parsed.friendlyName.isEmpty() ? identity.m_commonName : parsed.friendlyName;
        for (const X509Ptr &certificate : parsed.certificates)
            identity.m_chain.append(derOf(certificate.get()));
        m_identities.append(identity);
    }
    return true;
}

} // namespace zuno::platform
