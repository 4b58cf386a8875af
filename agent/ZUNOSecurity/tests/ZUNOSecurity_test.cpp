#include "agent/ZUNOSecurity/ZUNOSecurityCertificate.h"
#include "agent/ZUNOSecurity/ZUNOSecurityError.h"
#include "agent/ZUNOSecurity/ZUNOSecurityIdentity.h"
#include "agent/ZUNOSecurity/ZUNOSecurityKey.h"
#include "agent/ZUNOSecurity/ZUNOSecurityKeyPair.h"
#include "platform/KeychainBackend.h"
#include "testing/TestCertificates.h"

#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

using namespace zuno::agent;
using zuno::ZUNOError;
using zuno::platform::keychainStatusMessage;
using zuno::testing::SubjectComponents;

namespace {

// One RSA key pair and the test CA for every test: both are slow to make.
class ZUNOSecurityTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_certificates = std::make_unique<zuno::testing::TestCertificates>();
        s_publicKey = std::make_unique<zuno::platform::SecurityKey>();
        s_privateKey = std::make_unique<zuno::platform::SecurityKey>();
        ASSERT_TRUE(
            zuno::platform::SecurityKey::generateRsaPair(2048, s_publicKey.get(), s_privateKey.get()).ok());
    }
    static void TearDownTestSuite()
    {
        s_certificates.reset();
        s_publicKey.reset();
        s_privateKey.reset();
    }

    static QByteArray publicKeyDer()
    {
        QByteArray der;
        EXPECT_TRUE(s_publicKey->exportKey(zuno::platform::KeyExportOpenSsl, nullptr, &der).ok());
        return der;
    }
    static zuno::platform::Certificate certificateWith(const SubjectComponents &subject)
    {
        return zuno::platform::Certificate::fromDer(
            s_certificates->certificateForKey(publicKeyDer(), subject));
    }
    static ZUNOSecurityIdentity deviceIdentity()
    {
        const SubjectComponents subject{{"OU", zuno::testing::DeviceCertificateUnit}, {"CN", "device-42"}};
        return ZUNOSecurityIdentity(zuno::platform::Identity(certificateWith(subject), *s_privateKey));
    }
    static ZUNOSecurityKeyPair keyPair()
    {
        return ZUNOSecurityKeyPair(std::make_shared<ZUNOSecurityKey>(*s_privateKey),
                                   std::make_shared<ZUNOSecurityKey>(*s_publicKey));
    }

    static inline std::unique_ptr<zuno::testing::TestCertificates> s_certificates;
    static inline std::unique_ptr<zuno::platform::SecurityKey> s_publicKey;
    static inline std::unique_ptr<zuno::platform::SecurityKey> s_privateKey;
};

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Pkey publicKeyOf(const QByteArray &certificateDer)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(certificateDer.constData());
    std::unique_ptr<X509, decltype(&X509_free)> certificate(
        d2i_X509(nullptr, &bytes, long(certificateDer.size())), X509_free);
    return Pkey(certificate ? X509_get_pubkey(certificate.get()) : nullptr, EVP_PKEY_free);
}

bool verifies(const QByteArray &signature, const QByteArray &data, EVP_PKEY *key)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    return EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) == 1 &&
           EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char *>(data.constData()),
                            size_t(data.size())) == 1;
}

// Whether an encrypted PEM private key opens with the pass phrase's bytes.
bool opensWith(const QByteArray &pem, const QByteArray &passphrase)
{
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), BIO_free);
    Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, const_cast<char *>(passphrase.constData())),
             EVP_PKEY_free);
    return key != nullptr;
}

} // namespace

TEST_F(ZUNOSecurityTest, TheDeviceCertificateIsToldByItsSubjectText)
{
    const struct {
        const char *name;
        SubjectComponents subject;
        bool device;
        QString subjectText;
    } cases[] = {
        {"unit, any name",
         {{"C", "US"}, {"O", "ZUNO"}, {"OU", zuno::testing::DeviceCertificateUnit}, {"CN", "anything"}},
         true,
         "USZUNOZUNO Device Certificateanything"},
        {"in the common name", {{"CN", "My ZUNO Device Certificate"}}, true, "My ZUNO Device Certificate"},
        {"lower case",
         {{"OU", "zuno device certificate"}, {"CN", "device"}},
         false,
         "zuno device certificatedevice"},
        {"no components", {}, false, QString()},
    };
    for (const auto &c : cases) {
        const zuno::platform::Certificate certificate = certificateWith(c.subject);
        ASSERT_FALSE(certificate.isNull()) << c.name;
        EXPECT_EQ(ZUNOSecurityCertificate(certificate).isDeviceCertificate(), c.device) << c.name;
        ZUNOError error;
        EXPECT_EQ(ZUNOSecurityCertificate::getCertificateSubject(certificate, &error), c.subjectText)
            << c.name;
        EXPECT_EQ(
            ZUNOSecurityIdentity(zuno::platform::Identity(certificate, *s_privateKey)).isDeviceIdentity(),
            c.device)
            << c.name;
        if (c.subjectText.isNull()) {
            EXPECT_EQ(error.domain(), ZUNOSecurityErrorDomain);
            EXPECT_EQ(error.code(), 2);
            EXPECT_EQ(error.localizedDescription(), "Unable to get common name from subject name");
        }
    }
    // Elements that are not components add nothing.
    EXPECT_EQ(ZUNOSecurityCertificate::getSubjectTextFromArray(
                  {QVariantMap{{"value", "A"}}, QString("B"), QVariantMap{{"label", "CN"}, {"value", "C"}}}),
              "AC");
}

TEST_F(ZUNOSecurityTest, CertificatesAreEqualByTheirDer)
{
    const QByteArray der = s_certificates->client().certificate.toDer();
    const auto first = ZUNOSecurityCertificate::certificateFromData(der);
    const auto second = ZUNOSecurityCertificate::certificateFromData(der);
    const auto other =
        ZUNOSecurityCertificate::certificateFromData(s_certificates->unrelated().certificate.toDer());
    ASSERT_TRUE(first && second && other);
    EXPECT_TRUE(first->isEqual(*first));
    EXPECT_TRUE(first->isEqual(*second)) << "the same DER read twice";
    EXPECT_TRUE(first->isEqual(second));
    EXPECT_FALSE(first->isEqual(*other));
    EXPECT_FALSE(first->isEqual(deviceIdentity()));
    EXPECT_FALSE(first->isEqual(QStringLiteral("ZUNO Test Client")));
    EXPECT_EQ(first->data(), der);
    EXPECT_EQ(first->commonName(), "ZUNO Test Client");
    EXPECT_EQ(first->description(), "ZUNO Test Client");
    const ZUNOSecurityCertificate nameless(certificateWith({{"OU", "no name"}}));
    EXPECT_TRUE(nameless.commonName().isNull());
    EXPECT_TRUE(nameless.description().startsWith("<ZUNOSecurityCertificate: 0x"));

    ZUNOError error;
    EXPECT_FALSE(ZUNOSecurityCertificate::certificateFromData("not a certificate", &error));
    EXPECT_EQ(error.domain(), ZUNOSecurityErrorDomain);
    EXPECT_EQ(error.code(), 1);
    EXPECT_TRUE(error.userInfo().isEmpty()) << "no description";
    EXPECT_FALSE(ZUNOSecurityCertificate::certificateFromData(der + "x")) << "bytes after the certificate";
}

TEST_F(ZUNOSecurityTest, TheDeviceIdentitySignsWithSha256AndPkcs1)
{
    const ZUNOSecurityIdentity identity = deviceIdentity();
    const QByteArray data(1024, 'd');
    ZUNOError error;
    const QByteArray signature = identity.signatureForData(data, &error);
    ASSERT_EQ(signature.size(), 256) << error.localizedDescription().toStdString();
    EXPECT_EQ(identity.signatureForData(data), signature) << "PKCS#1 v1.5 signatures repeat";
    const auto certificate = identity.certificate();
    ASSERT_TRUE(certificate);
    const Pkey key = publicKeyOf(certificate->data());
    EXPECT_TRUE(verifies(signature, data, key.get()));
    EXPECT_FALSE(verifies(signature, data + "!", key.get()));

    // The transform's steps fail with the platform's own errors.
    namespace A = zuno::platform::SignTransformAttribute;
    auto transform = ZUNOSecurityIdentity::newSecSignTransformWithPrivateKey(*s_privateKey);
    ASSERT_TRUE(transform);
    const struct {
        QString name;
        QVariant value;
    } refused[] = {{A::Padding, "OAEP"},
                   {A::DigestType, "SHA1"},
                   {A::DigestLength, 512},
                   {A::Input, 5},
                   {"Output", "x"}};
    for (const auto &c : refused) {
        error = ZUNOError();
        EXPECT_FALSE(ZUNOSecurityIdentity::transform(*transform, c.value, c.name, &error))
            << c.name.toStdString();
        EXPECT_EQ(error.domain(), zuno::platform::SecurityErrorDomain) << c.name.toStdString();
    }
    EXPECT_TRUE(ZUNOSecurityIdentity::transformExecute(*transform, &error).isNull()) << "no input yet";
    EXPECT_FALSE(ZUNOSecurityIdentity::newSecSignTransformWithPrivateKey(*s_publicKey, &error));
    EXPECT_EQ(error.domain(), zuno::platform::SecurityErrorDomain);

    error = ZUNOError();
    EXPECT_TRUE(identity.exportPKCS12("password", &error).isNull());
    EXPECT_TRUE(error.isNull());
}

TEST_F(ZUNOSecurityTest, KeysExportOnlyAsTheirFormatsAllow)
{
    const ZUNOSecurityKeyPair pair = keyPair();
    ZUNOError error;
    const QByteArray publicDer = pair.exportPublicKey(&error);
    const auto *bytes = reinterpret_cast<const unsigned char *>(publicDer.constData());
    EXPECT_TRUE(Pkey(d2i_PUBKEY(nullptr, &bytes, long(publicDer.size())), EVP_PKEY_free)) << "plain DER";
    EXPECT_TRUE(pair.publicKey()->exportWithFormat(1, "any").startsWith("-----BEGIN PUBLIC KEY-----"));

    const QString password = QStringLiteral("pässwörd");
    const QByteArray wrapped = pair.exportPrivateKeyWithPassword(password, &error);
    ASSERT_TRUE(wrapped.startsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----"))
        << error.localizedDescription().toStdString();
    EXPECT_TRUE(opensWith(wrapped, password.toUtf8()));
    EXPECT_FALSE(opensWith(wrapped, "psswrd")) << "not under the password stripped to ASCII";

    const struct {
        const char *name;
        std::shared_ptr<ZUNOSecurityKey> key;
        int format;
        QString password;
        int status;
    } refused[] = {
        {"empty pass phrase", pair.privateKey(), 5, "", zuno::platform::errSecPassphraseRequired},
        {"no pass phrase", pair.privateKey(), 5, QString(), zuno::platform::errSecPassphraseRequired},
        {"private key in format 1", pair.privateKey(), 1, QString(), zuno::platform::errSecUnsupportedFormat},
        {"public key in format 5", pair.publicKey(), 5, "secret", zuno::platform::errSecUnsupportedFormat},
        {"another format", pair.privateKey(), 2, "secret", zuno::platform::errSecUnsupportedFormat},
    };
    for (const auto &c : refused) {
        EXPECT_TRUE(c.key->exportWithFormat(c.format, c.password, &error).isNull()) << c.name;
        EXPECT_EQ(error.domain(), ZUNOSecurityErrorDomain) << c.name;
        EXPECT_EQ(error.code(), c.status) << c.name;
        EXPECT_EQ(error.localizedDescription(), keychainStatusMessage(c.status)) << c.name;
    }
}

TEST_F(ZUNOSecurityTest, AStatusBecomesAnErrorOfTheLibrary)
{
    ZUNOError error;
    EXPECT_TRUE(ZUNOSecurityError::assignErrorFromStatus(0, &error));
    EXPECT_TRUE(error.isNull());
    const struct {
        const char *name;
        qint32 status;
    } cases[] = {{"item not found", -25300}, {"unknown status", -99999}};
    for (const auto &c : cases) {
        EXPECT_FALSE(ZUNOSecurityError::assignErrorFromStatus(c.status, &error)) << c.name;
        EXPECT_EQ(error.domain(), "com.zuno.zunosecurity.error") << c.name;
        EXPECT_EQ(error.code(), c.status) << c.name;
        EXPECT_EQ(error.localizedDescription(), keychainStatusMessage(c.status)) << c.name;
    }
    EXPECT_FALSE(ZUNOSecurityError::assignErrorFromStatus(-25300)) << "without an error to fill";
}
