// Package signing: productsign's arguments by system version and the failure paths with
// fakes; the identity list from a keychain folder of identities made here with OpenSSL;
// and a flat package signed by our productsign, checked with OpenSSL and extracted again.

#include "core/ZUNOFileManager.h"
#include "core/ZUNOLocalTask.h"
#include "packaging/ZUNOPackageSigning.h"
#include "packaging/format/XarReader.h"
#include "packaging/format/XarWriter.h"
#include "packaging/tests/PackagingTest.h"
#include "platform/PathMap.h"
#include "platform/ToolMap.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <sys/stat.h>

using namespace zuno;
using namespace zuno::packaging;
using namespace zuno::packaging::tests;
using zuno::testing::FakeTool;

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

// The deleters are plain function pointers, so each pointer has to be given its deleter here.
// Because of the unique_ptr members an Identity can be moved but not copied; pkcs12() and pem()
// only borrow it.
struct Identity {
    KeyPtr key{nullptr, EVP_PKEY_free};
    CertPtr certificate{nullptr, X509_free};
};

// A self-signed RSA identity; no common name when commonName is null.
Identity makeIdentity(const QString &commonName)
{
    Identity identity;
    identity.key.reset(EVP_RSA_gen(2048));
    identity.certificate.reset(X509_new());
    X509 *cert = identity.certificate.get();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from now for 3600 seconds, which covers the length of a test run.
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_NAME *name = X509_get_subject_name(cert);
    const QByteArray cn = commonName.toUtf8();
    // The test is for null, not for empty: a null name gives a subject with only an organization,
    // which the identity list test needs for a certificate without a common name.
    const QByteArray field = commonName.isNull() ? QByteArray("O") : QByteArray("CN");
    const QByteArray value = commonName.isNull() ? QByteArray("No Name Inc") : cn;
    X509_NAME_add_entry_by_txt(name, field.constData(), MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>(value.constData()), -1, -1, 0);
    // Issuer and subject are the same name and the certificate is signed with its own key, which
    // makes it self-signed.
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, identity.key.get());
    // Signing comes last because the signature covers the fields set above; a later change would
    // invalidate it.
    X509_sign(cert, identity.key.get(), EVP_sha256());
    return identity;
}

// BIO_get_mem_data hands out a pointer into the BIO's own buffer. The QByteArray copies those
// bytes, so the result outlives the BIO that the callers free on return.
QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(length));
}

// Packs key and certificate under an empty password. A null friendlyName leaves the label out, and
// the zeros select OpenSSL's default algorithms and iteration counts.
QByteArray pkcs12(const Identity &identity, const char *friendlyName)
{
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(PKCS12_create("", friendlyName, identity.key.get(),
                                                                      identity.certificate.get(), nullptr, 0,
                                                                      0, 0, 0, 0),
                                                        PKCS12_free);
    BioPtr bio(BIO_new(BIO_s_mem()), BIO_free);
    i2d_PKCS12_bio(bio.get(), p12.get());
    return bioBytes(bio.get());
}

// Writes the certificate followed by its private key into one text; with no cipher given, the key
// is not encrypted.
QByteArray pem(const Identity &identity)
{
    BioPtr bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(bio.get(), identity.certificate.get());
    PEM_write_bio_PrivateKey(bio.get(), identity.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    return bioBytes(bio.get());
}

class PackageSigningTest : public PackagingTest {
protected:
    // The folder does not exist until addIdentityFile() makes it, and the list test relies on that
    // for its first check.
    QString identityFolder() const
    {
        return platform::mapPath("~/Library/Keychains/login.keychain") + ".identities";
    }

    // Sets the modes with chmod because those of a newly made file or folder depend on the umask.
    // The folder becomes 0700 and the file 0600 unless a test asks for another mode. A failed
    // ASSERT here ends only this helper, not the calling test.
    void addIdentityFile(const QString &name, const QByteArray &data, mode_t mode = 0600) const
    {
        QDir().mkpath(identityFolder());
        ::chmod(QFile::encodeName(identityFolder()).constData(), 0700);
        const QString file = identityFolder() + "/" + name;
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
        out.close();
        ::chmod(QFile::encodeName(file).constData(), mode);
    }

    // sw_vers reports version; productsign answers as given.
    void fakeSystem(const QByteArray &version)
    {
        fakeTool("/usr/bin/sw_vers",
                 "ProductName:\tMac OS X\nProductVersion:\t" + version + "\nBuildVersion:\t14F27\n");
    }

    // Initialized after the base class, so root is ready, and written anew for each test since
    // gtest makes a fresh fixture object every time.
    const QString package = root.writeFile("out/Tool.pkg", "the unsigned package");
};

// Lets a test fail the step that moves the package aside without touching file permissions.
class RefusingMoves : public core::ZUNOFileManager {
public:
    bool moveItemAtPath(const QString &, const QString &) override { return false; }
};

} // namespace

// Versions 10.8 and 10.10.5 get --timestamp=none as the first argument, while 10.7.5 starts
// directly with --sign. The case 10.10.5 also shows that the parts are compared as numbers, since
// as text "10.10" sorts before "10.8".
TEST_F(PackageSigningTest, TheSystemVersionDecidesTheTimestampOption)
{
    const FakeTool &productsign =
        fakeTool("/usr/bin/productsign", "productsign: Wrote signed product archive to x\n");
    const struct {
        QByteArray version;
        QString first;
    } cases[] = {{"10.10.5", "--timestamp=none"}, {"10.8", "--timestamp=none"}, {"10.7.5", "--sign"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version.toStdString());
        fakeSystem(c.version);
        // Signing moves the package to the .unsigned name and the fake tool is set up only to
        // print, so each round needs a new file to start from.
        root.writeFile("out/Tool.pkg", "the unsigned package");
        ZUNOPackageSigning signing;
        signing.setIdentity("Developer ID Installer: Example");
        ASSERT_TRUE(signing.canSignPackage());
        EXPECT_TRUE(signing.signPackage(package));
        const QStringList args = productsign.recordedArguments();
        EXPECT_EQ(args.value(0), c.first);
        // From --sign on, the arguments are the same for all versions: the identity, the moved
        // package as input and the original path as output.
        EXPECT_EQ(args.mid(args.indexOf("--sign")),
                  (QStringList{"--sign", "Developer ID Installer: Example", package + ".unsigned", package}));
        EXPECT_FALSE(QFileInfo::exists(package + ".unsigned"));
    }
}

TEST_F(PackageSigningTest, AFailedSigningRestoresThePackage)
{
    fakeSystem("10.10.5");
    const FakeTool &productsign =
        fakeTool("/usr/bin/productsign", {},
                 "productsign: error: Could not find appropriate signing identity for \"X\".\n", 1);
    // The empty loop leaves the last argument, the output path, in $last, and the script then
    // writes a partial file there. Restoring therefore has to replace existing output, not just
    // fill an empty place.
    productsign.setScript("for last; do :; done; echo half > \"$last\"");
    ZUNOPackageSigning signing;
    signing.setIdentity("X");
    EXPECT_FALSE(signing.signPackage(package));
    EXPECT_TRUE(signing.response().contains("Could not find appropriate signing identity"));
    EXPECT_EQ(readAll(package), "the unsigned package");
    EXPECT_FALSE(QFileInfo::exists(package + ".unsigned"));
}

TEST_F(PackageSigningTest, AFailedMoveAsideTouchesNothing)
{
    fakeSystem("10.10.5");
    const FakeTool &productsign = fakeTool("/usr/bin/productsign");
    ZUNOPackageSigning signing;
    signing.setIdentity("X");
    // With the move refused, signPackage() must stop before it runs productsign, since the tool
    // would read from the .unsigned path.
    signing.setFileManager(std::make_shared<RefusingMoves>());
    EXPECT_FALSE(signing.signPackage(package));
    EXPECT_FALSE(productsign.ran());
    EXPECT_EQ(readAll(package), "the unsigned package");

    // Without an identity, signing fails as well and the package keeps its content.
    ZUNOPackageSigning unnamed;
    EXPECT_FALSE(unnamed.signPackage(package));
    EXPECT_EQ(readAll(package), "the unsigned package");
}

// Each file tests one rule. The default variant lists common names, so d.p12, which has none, is
// missing; e.p12 is left out for its 0644 mode and notes.txt for not being an identity. Ignoring
// case puts "beta signer" before "Gamma PEM"; a plain comparison would reverse them.
TEST_F(PackageSigningTest, TheListHoldsEachNamedIdentitySortedIgnoringCase)
{
    ZUNOPackageSigning signing;
    EXPECT_FALSE(signing.gatherCertificates()) << "no identity folder yet";

    addIdentityFile("b.p12", pkcs12(makeIdentity("beta signer"), nullptr));
    addIdentityFile("a.p12", pkcs12(makeIdentity("Alpha Signer"), "zeta label"));
    addIdentityFile("c.pem", pem(makeIdentity("Gamma PEM")));
    addIdentityFile("d.p12", pkcs12(makeIdentity(QString()), "nameless"));
    addIdentityFile("e.p12", pkcs12(makeIdentity("Open To All"), nullptr), 0644);
    addIdentityFile("notes.txt", "not an identity");

    ASSERT_TRUE(signing.gatherCertificates());
    EXPECT_EQ(signing.certificateIdentities(), (QStringList{"Alpha Signer", "beta signer", "Gamma PEM"}));
    // A second call on the same object adds to the list instead of replacing it, so each name
    // appears twice.
    ASSERT_TRUE(signing.gatherCertificates());
    EXPECT_EQ(signing.certificateIdentities(), (QStringList{"Alpha Signer", "Alpha Signer", "beta signer",
                                                            "beta signer", "Gamma PEM", "Gamma PEM"}));

    // The catalog variant prefers the friendly name and falls back to the common name: a.p12 is
    // listed as "zeta label" and d.p12 as "nameless", while b.p12 and c.pem have no label and keep
    // their common names.
    ZUNOPackageSigning catalog(ZUNOPackageSigning::Variant::Catalog);
    ASSERT_TRUE(catalog.gatherCertificates());
    EXPECT_EQ(catalog.certificateIdentities(),
              (QStringList{"beta signer", "Gamma PEM", "nameless", "zeta label"}));

    ::chmod(QFile::encodeName(identityFolder()).constData(), 0755);
    // With the folder itself opened to others at 0755, gathering fails although the files in it
    // are unchanged.
    ZUNOPackageSigning openFolder;
    EXPECT_FALSE(openFolder.gatherCertificates());
}

TEST_F(PackageSigningTest, OurProductsignSignsAFlatPackageThatStillExtracts)
{
    const Identity identity = makeIdentity("Developer ID Installer: Example (AB12)");
    addIdentityFile("installer.p12", pkcs12(identity, nullptr));
    const QString payload = root.writeFile("src/Distribution", "<installer-gui-script/>\n");
    {
        // The inner block ends the writer's life before signing starts, and close() is checked
        // because the archive has to be complete by then.
        XarWriter writer;
        ASSERT_TRUE(writer.open(package));
        ASSERT_TRUE(writer.addFromPath(XarHandle(), "Distribution", payload));
        ASSERT_TRUE(writer.close());
    }
    fakeSystem("10.10.5");
    ZUNOPackageSigning signing;
    signing.setIdentity("Developer ID Installer: Example (AB12)");
    ASSERT_TRUE(signing.signPackage(package)) << signing.response().toStdString();
    EXPECT_TRUE(
        signing.response().contains("productsign: signing product with identity \"Developer ID Installer: "
                                    "Example (AB12)\" from keychain"));

    XarReader reader;
    ASSERT_TRUE(reader.open(package));
    ASSERT_TRUE(reader.verify());
    ASSERT_TRUE(reader.toc().signature.has_value());
    const XarSignature &signature = *reader.toc().signature;
    ASSERT_EQ(signature.certificates.size(), 1);
    const QByteArray der = signature.certificates.first();
    // d2i_X509 advances the pointer it is given, so it gets a separate cursor. Comparing the
    // decoded certificate with the generated one shows that the right identity was embedded.
    const unsigned char *cursor = reinterpret_cast<const unsigned char *>(der.constData());
    CertPtr embedded(d2i_X509(nullptr, &cursor, der.size()), X509_free);
    ASSERT_TRUE(embedded);
    EXPECT_EQ(X509_cmp(embedded.get(), identity.certificate.get()), 0);

    // The signature covers the SHA-1 digest of the table of contents in its compressed form, so
    // the bytes are hashed as stored, without unpacking.
    const QByteArray toc = reader.compressedToc();
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char *>(toc.constData()), size_t(toc.size()), digest);
    const QByteArray bytes = reader.heapBytes(signature.range.offset, signature.range.size);
    // The key comes from the embedded certificate, so the check also proves that certificate and
    // signature belong together.
    KeyPtr publicKey(X509_get_pubkey(embedded.get()), EVP_PKEY_free);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new(publicKey.get(), nullptr), EVP_PKEY_CTX_free);
    ASSERT_EQ(EVP_PKEY_verify_init(ctx.get()), 1);
    // Padding and digest type can be set only after the init call. EVP_PKEY_verify then takes the
    // finished digest, not the data, and returns 1 only for a match.
    EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING);
    EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha1());
    EXPECT_EQ(EVP_PKEY_verify(ctx.get(), reinterpret_cast<const unsigned char *>(bytes.constData()),
                              size_t(bytes.size()), digest, sizeof digest),
              1);

    const QString extracted = path("extracted/");
    core::ZUNOLocalTask xar(platform::toolPath("/usr/bin/xar"), {"-xf", package});
    // The extraction command names no target folder, so xar unpacks into its working directory.
    xar.setCurrentDirectoryPath(extracted);
    xar.runWithInputData(QByteArray());
    EXPECT_EQ(xar.lastReturnCode(), 0) << xar.outputText().toStdString();
    EXPECT_EQ(readAll(extracted + "/Distribution"), "<installer-gui-script/>\n");
}

// The second case passes the same unreadable archive as the first but expects the identity
// message, so the identity is looked up before the input is read. The third has too few arguments
// and gets the usage text.
TEST_F(PackageSigningTest, ProductsignRefusesBadInputAndLeavesItAlone)
{
    addIdentityFile("installer.p12", pkcs12(makeIdentity("Known"), nullptr));
    const QString notXar = root.writeFile("in/plain.pkg", "plain text, no archive");
    const struct {
        QStringList args;
        QString message;
    } cases[] = {
        {{"--sign", "Known", notXar, path("out/a.pkg")}, "productsign: error: Could not read " + notXar},
        {{"--sign", "Stranger", notXar, path("out/b.pkg")},
         "productsign: error: Could not find appropriate signing identity for \"Stranger\"."},
        {{"--sign", "Known"}, "usage: productsign"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        core::ZUNOLocalTask task(platform::toolPath("/usr/bin/productsign"), c.args);
        task.runWithInputData(QByteArray());
        EXPECT_EQ(task.lastReturnCode(), 1);
        EXPECT_TRUE(task.outputText().contains(c.message)) << task.outputText().toStdString();
        // Looks for stray output only where the last argument is an output path. In the usage case
        // it is "Known", which does not end in .pkg, so nothing is checked there.
        EXPECT_FALSE(QFileInfo::exists(c.args.last()) && c.args.last().endsWith(".pkg") &&
                     c.args.last() != notXar);
    }
    EXPECT_EQ(readAll(notXar), "plain text, no archive");
}
