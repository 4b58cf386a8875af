// The keychain store with its key held, on a keychain of 1,000 items (600 generic passwords,
// 200 certificates, 200 keys):
// - re-reading the file after another writer replaced it (the handle notices the change,
//   decrypts and reads the items again), against what any reader of that file must do at the
//   least: bare AES-256-GCM decryption of the same ciphertext with the same key (derived here
//   from the password as docs/keychain-format.md says) and one parse of the plaintext's 916 KB
//   property list by libplist's plist_from_xml, the quickest reader of it on this system, whose
//   tree is then freed as a re-read frees the contents it replaces (goal: at most 1.2 times);
// - a signature of 1 KiB by an identity of the keychain through ZUNOSecurityIdentity, against
//   EVP_DigestSign with the same key loaded once (goal: at most 1.2 times), so that no key
//   derivation or file read hides in a signature.
// Each ratio is the median of several rounds, each round one side and the other by turns
// (ABBA), so that a busy machine slows both alike; it is printed with its goal after the table.

#include "agent/ZUNOSecurity/ZUNOSecurityIdentity.h"
#include "platform/KeychainStore.h"
#include "testing/TestCertificates.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/pem.h>
#include <plist/plist.h>
#include <unistd.h>
#include <vector>

using namespace zuno::platform;
namespace Q = zuno::platform::KeychainQuery;

namespace {

const QString kPassword = QStringLiteral("bench password");
const QString kExportPhrase = QStringLiteral("bench phrase");
constexpr int kGenericPasswords = 600;
constexpr int kKeyPairs = 100;
constexpr int kHeaderSize = 66;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

bool deriveWith(const char *name, const OSSL_PARAM *params, unsigned char *out)
{
    EVP_KDF *kdf = EVP_KDF_fetch(nullptr, name, nullptr);
    EVP_KDF_CTX *context = EVP_KDF_CTX_new(kdf);
    EVP_KDF_free(kdf);
    const bool derived = context && EVP_KDF_derive(context, out, 64, params) == 1;
    EVP_KDF_CTX_free(context);
    return derived;
}

// The encryption key of a password keychain, derived from its header as the format says.
QByteArray derivedKey(const QByteArray &sealed, const QByteArray &password)
{
    const auto *header = reinterpret_cast<const unsigned char *>(sealed.constData());
    uint64_t n = uint64_t(1) << header[9];
    uint32_t r = (uint32_t(header[10]) << 24) | (uint32_t(header[11]) << 16) | (uint32_t(header[12]) << 8) |
                 header[13];
    uint32_t p = (uint32_t(header[14]) << 24) | (uint32_t(header[15]) << 16) | (uint32_t(header[16]) << 8) |
                 header[17];
    unsigned char master[64];
    unsigned char split[64];
    char digest[] = "SHA256";
    char info[] = "ZUNO keychain keys";
    const OSSL_PARAM scrypt[] = {
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, const_cast<char *>(password.constData()),
                                          size_t(password.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char *>(sealed.constData()) + 18,
                                          16),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_N, &n),
        OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_R, &r),
        OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_P, &p),
        OSSL_PARAM_construct_end(),
    };
    const OSSL_PARAM hkdf[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, master, sizeof master),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info, sizeof info - 1),
        OSSL_PARAM_construct_end(),
    };
    if (!deriveWith("SCRYPT", scrypt, master) || !deriveWith("HKDF", hkdf, split))
        return {};
    return QByteArray(reinterpret_cast<const char *>(split), 32);
}

// Bare AES-256-GCM decryption of a keychain file; false when the tag does not match.
bool decryptSealed(const QByteArray &sealed, const QByteArray &key, QByteArray &plain)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(sealed.constData());
    const int cipherSize = int(sealed.size()) - kHeaderSize - kNonceSize - kTagSize;
    plain.resize(cipherSize);
    auto *out = reinterpret_cast<unsigned char *>(plain.data());
    QByteArray tag = sealed.right(kTagSize);
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int length = 0;
    const bool ok =
        EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char *>(key.constData()),
                           bytes + kHeaderSize) == 1 &&
        EVP_DecryptUpdate(context, nullptr, &length, bytes, kHeaderSize) == 1 &&
        EVP_DecryptUpdate(context, out, &length, bytes + kHeaderSize + kNonceSize, cipherSize) == 1 &&
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
        EVP_DecryptFinal_ex(context, out + length, &length) == 1;
    EVP_CIPHER_CTX_free(context);
    return ok;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Fixture {
    QTemporaryDir folder;
    QString path;
    // Two versions of the file, which the re-read puts in place by turns.
    QString versions[2];
    int next = 0;
    std::shared_ptr<Keychain> keychain;
    QByteArray key;
    QByteArray sealed;
    std::unique_ptr<zuno::agent::ZUNOSecurityIdentity> identity;
    Pkey rawKey{nullptr, EVP_PKEY_free};
    QByteArray data = QByteArray(1024, 's');

    Fixture()
    {
        Keychain::setNewKeychainCostForTesting(10);
        path = folder.filePath("bench.keychain");
        keychain = Keychain::create(path, SecretBytes::fromText(kPassword), {});
        const zuno::testing::TestCertificates certificates;
        for (int i = 0; i < kGenericPasswords; ++i)
            keychain->addGenericPassword(QStringLiteral("com.zunosoftware.bench.%1").arg(i % 20),
                                         QStringLiteral("user%1").arg(i), QByteArray(24, 'p'));
        for (int i = 0; i < kKeyPairs; ++i) {
            SecurityKey publicKey;
            keychain->generateKeyPair({2048, "Private key", "Public key", KeychainAccess::onlyRoot()},
                                      &publicKey, nullptr);
            QByteArray publicDer;
            publicKey.exportKey(KeyExportOpenSsl, nullptr, &publicDer);
            for (const char *unit : {"ZUNO Device Certificate", "Other"}) {
                const QByteArray der = certificates.certificateForKey(
                    publicDer, {{"O", "ZUNO"}, {"OU", unit}, {"CN", QStringLiteral("device %1").arg(i)}});
                keychain->addItem({{Q::Class, Q::ClassCertificate}, {Q::ValueData, der}});
            }
        }
        versions[0] = folder.filePath("first");
        QFile::copy(path, versions[0]);
        keychain->addGenericPassword("com.zunosoftware.bench.last", "last", "x");
        versions[1] = folder.filePath("second");
        QFile::copy(path, versions[1]);
        sealed = readAll(path);
        key = derivedKey(sealed, kPassword.toUtf8());

        QVariant found;
        keychain->copyMatching({{Q::Class, Q::ClassIdentity}, {Q::ReturnRef, true}}, &found);
        identity = std::make_unique<zuno::agent::ZUNOSecurityIdentity>(found.value<Identity>());
        QByteArray pem;
        const SecretBytes phrase = SecretBytes::fromText(kExportPhrase);
        found.value<Identity>().privateKey().exportKey(KeyExportWrappedPkcs8, &phrase, &pem);
        BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
        QByteArray phraseBytes = kExportPhrase.toUtf8();
        rawKey.reset(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, phraseBytes.data()));
        BIO_free(bio);
    }

    // Another writer's replacement: the other version takes the keychain's name.
    void replaceFile()
    {
        const QString staged = folder.filePath("staged");
        ::link(QFile::encodeName(versions[next]).constData(), QFile::encodeName(staged).constData());
        ::rename(QFile::encodeName(staged).constData(), QFile::encodeName(path).constData());
        next = 1 - next;
    }

    bool reread()
    {
        replaceFile();
        KeychainItem item;
        return keychain->findGenericPassword("com.zunosoftware.bench.last", "last", &item).ok() ||
               next == 1; // the first version has no such item
    }

    bool decrypt(QByteArray &plain) const { return decryptSealed(sealed, key, plain); }
    bool decryptOnce() const
    {
        QByteArray plain;
        return decrypt(plain);
    }

    // The least a reader of the file does: decrypt it, parse its property list once.
    bool decryptAndParse() const
    {
        QByteArray plain;
        if (!decrypt(plain))
            return false;
        plist_t root = nullptr;
        plist_from_xml(plain.constData(), uint32_t(plain.size()), &root);
        const bool parsed = plist_get_node_type(root) == PLIST_DICT;
        plist_free(root);
        return parsed;
    }

    QByteArray signThroughIdentity() { return identity->signatureForData(data); }

    QByteArray signRaw()
    {
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        size_t length = 256;
        QByteArray signature(256, '\0');
        EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, rawKey.get());
        EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
        EVP_MD_CTX_free(context);
        return signature;
    }
};

Fixture &fixture()
{
    static Fixture made;
    return made;
}

void BM_DecryptBare(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture().decryptOnce());
}

void BM_DecryptAndLibplist(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture().decryptAndParse());
}

void BM_RereadChanged(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture().reread());
}

void BM_SignRaw(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture().signRaw());
}

void BM_SignIdentity(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture().signThroughIdentity());
}

BENCHMARK(BM_DecryptBare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecryptAndLibplist)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RereadChanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SignRaw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SignIdentity)->Unit(benchmark::kMicrosecond);

template <typename Run> double secondsOf(Run &run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median over rounds of measured / baseline. Within a round the two take turns, one run
// each, the order flipped every other pair (ABBA), so that whatever else the machine does falls
// on both sides alike and neither always runs in the cache the other left.
template <typename Measured, typename Baseline>
double medianRatio(Measured measured, Baseline baseline, int pairsPerRound)
{
    constexpr int kRounds = 11;
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
        double measuredSeconds = 0;
        double baselineSeconds = 0;
        for (int pair = 0; pair < pairsPerRound; ++pair) {
            if (pair % 2 == 0) {
                measuredSeconds += secondsOf(measured);
                baselineSeconds += secondsOf(baseline);
            } else {
                baselineSeconds += secondsOf(baseline);
                measuredSeconds += secondsOf(measured);
            }
        }
        ratios.push_back(measuredSeconds / baselineSeconds);
    }
    std::nth_element(ratios.begin(), ratios.begin() + kRounds / 2, ratios.end());
    return ratios[kRounds / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Made before the table: filling the keychain takes a while.
    Fixture &made = fixture();
    if (!made.decryptAndParse() || made.signThroughIdentity() != made.signRaw()) {
        std::printf("the keychain does not decrypt with the documented key into a property list, or the "
                    "signatures differ\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("keychain re-read / (decrypt + plist_from_xml) (goal <= 1.2) %.2f\n",
                medianRatio([&] { made.reread(); }, [&] { made.decryptAndParse(); }, 20));
    std::printf("keychain signature, identity / raw (goal <= 1.2) %.2f\n",
                medianRatio([&] { made.signThroughIdentity(); }, [&] { made.signRaw(); }, 300));
    return 0;
}
