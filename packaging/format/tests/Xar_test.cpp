/*
 * Checks xar archives from both sides: what XarWriter makes is read back with XarReader and with
 * libarchive and compared with the files on disk, so an error shared by writer and reader still
 * shows. The fixture builds a fresh flat-package tree for each test, and the tests add it, close
 * the writer and only then open the result, since no archive exists before a successful close().
 * Further tests cover refused additions, entries copied between archives, signatures made during
 * close(), and piecewise decoding of archives written by bsdtar.
 */
#include "packaging/format/XarReader.h"
#include "packaging/format/XarWriter.h"
#include "packaging/format/tests/PackageFixtures.h"
#include "testing/ManualClock.h"
#include "testing/TempRoot.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QRandomGenerator>
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <sys/stat.h>

using namespace zuno;
using namespace zuno::packaging;
using namespace zuno::packaging::testing;

namespace {

// The entries of a flat package in the order its writer adds them.
const QStringList kFlatPackage = {
    "Distribution",        "Resources",           "Resources/en.lproj",      "Resources/en.lproj/Welcome.txt",
    "Resources/link",      "payload.pkg",         "payload.pkg/PackageInfo", "payload.pkg/Bom",
    "payload.pkg/Payload", "payload.pkg/Scripts",
};

// The fixed seed gives the same bytes on each run. Such bytes hardly compress, so stored and
// expanded sizes stay close, unlike those of a run of one letter.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// Gives lower-case hex, the form in which the reader's entries hold their checksums.
QString sha1Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// Holds the source tree in work and the path of the archive to be made. The tree and kFlatPackage
// have to match name for name, as the tests compare whole path lists with that constant.
class XarTest : public zuno::testing::TempRootTest {
protected:
    void SetUp() override
    {
        work = root.makePath(QStringLiteral("work"));
        const QDir dir(work);
        writeFile(dir.filePath(QStringLiteral("Distribution")), "<installer-script/>\n");
        dir.mkpath(QStringLiteral("Resources/en.lproj"));
        // Long enough to shrink clearly under gzip, and with mode 0600 instead of the default, so
        // a writer that ignored the real permissions would be noticed.
        writeFile(dir.filePath(QStringLiteral("Resources/en.lproj/Welcome.txt")), QByteArray(5000, 'w'),
                  0600);
        // The target is relative and is a folder, which lets the tests check that a link is
        // archived as a link and that its kind of target is recorded.
        QFile::link(QStringLiteral("en.lproj"), dir.filePath(QStringLiteral("Resources/link")));
        dir.mkpath(QStringLiteral("payload.pkg"));
        writeFile(dir.filePath(QStringLiteral("payload.pkg/PackageInfo")), "\n<pkg-info/>\n");
        writeFile(dir.filePath(QStringLiteral("payload.pkg/Bom")), randomBytes(700, 1));
        // 150000 bytes in all, more than the 65536-byte blocks in which readWithLibarchive() reads
        // the file, with a part that does not compress and a part that does.
        writeFile(dir.filePath(QStringLiteral("payload.pkg/Payload")),
                  randomBytes(100000, 2) + QByteArray(50000, 'p'));
        // An empty file is the edge case for data: the reader must still give it a data record of
        // length 0, because the tests accept a missing record only for items that are not files.
        writeFile(dir.filePath(QStringLiteral("payload.pkg/Scripts")), QByteArray(), 0755);
        // Only a path at this point, beside the tree and not in it, so the archive can never
        // become part of its own input.
        archivePath = root.makePath(QStringLiteral("out.pkg"));
    }

    void addFlatPackage(XarWriter &writer) { addFromFolder(writer, work, kFlatPackage); }

    void writeFlatPackage() { writeXar(archivePath, work, kFlatPackage); }

    // Searches the flattened list, so nested items are found by full path. An unknown path gives
    // nullptr, which callers assert on before use.
    const XarEntry *entryAt(const XarReader &reader, const QString &path)
    {
        for (const XarEntry *entry : reader.allEntries()) {
            if (entry->path == path)
                return entry;
        }
        return nullptr;
    }

    QString work;
    QString archivePath;
};

// Holds copies, because libarchive reuses its entry object and the strings in it when the next
// header is read.
struct LibarchiveEntry {
    QString path;
    mode_t type;
    mode_t permissions;
    QByteArray contents;
    QString symlink;
};

QList<LibarchiveEntry> readWithLibarchive(const QString &path)
{
    QList<LibarchiveEntry> entries;
    archive *reader = archive_read_new();
    // Only the xar format is enabled, so a file that libarchive would take for something else
    // fails to open or read.
    archive_read_support_format_xar(reader);
    EXPECT_EQ(archive_read_open_filename(reader, QFile::encodeName(path).constData(), 65536), ARCHIVE_OK);
    archive_entry *entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(reader, &entry)) == ARCHIVE_OK) {
        // archive_entry_symlink() gives a null pointer for items that are not links, which
        // fromUtf8() turns into a null string.
        LibarchiveEntry read{QString::fromUtf8(archive_entry_pathname(entry)),
                             archive_entry_filetype(entry),
                             archive_entry_perm(entry),
                             {},
                             QString::fromUtf8(archive_entry_symlink(entry))};
        // Blocks, not archive_read_data(): at the end of each entry libarchive 3.6's xar
        // reader reports an offset counted over the whole archive, which archive_read_data()
        // would fill up with zeros.
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int blockStatus = ARCHIVE_OK;
        // Blocks are appended in the order they come and the offset is left unused.
        while ((blockStatus = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK)
            read.contents.append(static_cast<const char *>(block), qsizetype(size));
        // The loop ends on an error as well as at the end of the data, so the last status has to
        // be checked to tell a cut-off entry from a complete one.
        EXPECT_EQ(blockStatus, ARCHIVE_EOF)
            << read.path.toStdString() << ": " << archive_error_string(reader);
        entries.append(read);
    }
    // The same for the headers: any status but the end of the archive means that entries may be
    // missing from the list.
    EXPECT_EQ(status, ARCHIVE_EOF) << archive_error_string(reader);
    archive_read_free(reader);
    return entries;
}

} // namespace

TEST_F(XarTest, LibarchiveReadsAFlatPackageWithMixedEncodings)
{
    writeFlatPackage();
    const QList<LibarchiveEntry> entries = readWithLibarchive(archivePath);
    QStringList paths;
    for (const LibarchiveEntry &entry : entries) {
        paths << entry.path;
        const QString onDisk = QDir(work).filePath(entry.path);
        const std::string name = entry.path.toStdString();
        struct stat st {};
        // lstat() and not stat(), so that Resources/link is compared as a link and not as the
        // folder it points to.
        lstat(QFile::encodeName(onDisk).constData(), &st);
        EXPECT_EQ(entry.type, st.st_mode & S_IFMT) << name;
        EXPECT_EQ(entry.permissions, st.st_mode & 07777) << name;
        if (S_ISREG(st.st_mode)) {
            EXPECT_EQ(entry.contents, readFile(onDisk)) << name;
        }
        if (S_ISLNK(st.st_mode)) {
            EXPECT_EQ(entry.symlink, QStringLiteral("en.lproj")) << name;
        }
    }
    // The loop above checks only entries that libarchive returned; this comparison catches
    // missing, extra or reordered ones.
    EXPECT_EQ(paths, kFlatPackage);
}

TEST_F(XarTest, ReaderGivesHeaderTocAndChecksumsThatMatchTheBytes)
{
    // Has to be in place before the archive is written, as the TOC's creation time is taken from
    // it. The last seconds of a leap day would expose a slip in the date or a shift of time zone.
    zuno::testing::ManualClock clock(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58), Qt::UTC));
    writeFlatPackage();
    XarReader reader;
    ZUNOError error;
    ASSERT_TRUE(reader.open(archivePath, &error)) << error.localizedDescription().toStdString();

    const XarHeader &header = reader.header();
    // The bytes of "xar!" read as one big-endian number: 0x78, 0x61, 0x72, 0x21.
    EXPECT_EQ(header.magic, 0x78617221u);
    EXPECT_EQ(header.headerSize, 28);
    EXPECT_EQ(header.version, 1);
    EXPECT_EQ(header.checksumAlgorithm, 1u);
    EXPECT_EQ(header.tocLengthCompressed, quint64(reader.compressedToc().size()));
    EXPECT_EQ(readFile(archivePath).mid(0, 4), "xar!");
    EXPECT_EQ(reader.toc().creationTime, "2024-02-29T23:59:58");

    // The SHA-1 of the compressed TOC opens the heap.
    EXPECT_EQ(reader.toc().checksum.style, "sha1");
    EXPECT_EQ(reader.toc().checksum.offset, 0u);
    EXPECT_EQ(reader.toc().checksum.size, 20u);
    // The heap starts right after the 28-byte header and the compressed TOC, so its first 20 bytes
    // are found from the TOC's actual length and not through the reader's own heap access.
    EXPECT_EQ(readFile(archivePath).mid(28 + reader.compressedToc().size(), 20),
              QCryptographicHash::hash(reader.compressedToc(), QCryptographicHash::Sha1));
    EXPECT_TRUE(reader.verify(&error)) << error.localizedDescription().toStdString();

    QStringList paths;
    for (const XarEntry *entry : reader.allEntries())
        paths << entry->path;
    EXPECT_EQ(paths, kFlatPackage);
    // Distribution, Resources and payload.pkg; the other seven paths are nested below the last
    // two.
    ASSERT_EQ(reader.entries().size(), 3);
    EXPECT_EQ(reader.entries()[1].children.size(), 2); // Resources: en.lproj and link

    for (const XarEntry *entry : reader.allEntries()) {
        const QString onDisk = QDir(work).filePath(entry->path);
        const std::string name = entry->path.toStdString();
        const QByteArray raw = reader.rawData(*entry);
        // Folders and links have no data record. A file without one, even an empty file, fails
        // here.
        if (!entry->data) {
            EXPECT_NE(entry->type, "file") << name;
            continue;
        }
        const bool stored =
            entry->path.endsWith(QLatin1String("Payload")) || entry->path.endsWith(QLatin1String("Scripts"));
        EXPECT_EQ(entry->data->encoding, stored ? XarEncodingNone : XarEncodingGzip) << name;
        if (stored) {
            EXPECT_EQ(raw, readFile(onDisk)) << name;
        }
        // length counts the bytes as stored in the heap, size those after decoding. Welcome.txt
        // has a size of 5000 and a smaller length, while for Payload both are 150000.
        EXPECT_EQ(entry->data->length, quint64(raw.size())) << name;
        EXPECT_EQ(entry->data->size, quint64(readFile(onDisk).size())) << name;
        // The archived checksum covers the stored bytes and the extracted one the decoded bytes;
        // the two agree only for entries stored without compression.
        EXPECT_EQ(entry->data->archivedChecksum, sha1Hex(raw)) << name;
        EXPECT_EQ(entry->data->extractedChecksum, sha1Hex(readFile(onDisk))) << name;
        EXPECT_EQ(reader.data(*entry), readFile(onDisk)) << name;
    }
    const XarEntry *link = entryAt(reader, QStringLiteral("Resources/link"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->type, "symlink");
    // The recorded kind is that of the link's target, en.lproj being a folder.
    EXPECT_EQ(link->linkType, "directory");
    EXPECT_EQ(link->linkTarget, "en.lproj");
    const XarEntry *welcome = entryAt(reader, QStringLiteral("Resources/en.lproj/Welcome.txt"));
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->mode, 0600u);
    // The tree was made by this process, so its files belong to the user running the test.
    EXPECT_EQ(welcome->uid, uint(getuid()));
    EXPECT_FALSE(welcome->user.isEmpty());
    EXPECT_FALSE(welcome->group.isEmpty());
    // Entry times carry the UTC mark "Z", whereas the TOC's creation time checked above has none.
    EXPECT_TRUE(welcome->mtime.endsWith(QLatin1Char('Z')));
}

TEST_F(XarTest, AFailedAdditionAnswersNoneWithItsReasonAndTheRestGoesOn)
{
    const QString fifo = root.makePath(QStringLiteral("fifo"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString file = QDir(work).filePath(QStringLiteral("Distribution"));
    XarWriter writer;
    ASSERT_TRUE(writer.open(archivePath));
    // A valid handle, but of a file. It serves below as a parent that exists and still cannot hold
    // children.
    const XarHandle kept = writer.addFromPath({}, QStringLiteral("first"), file);
    ASSERT_TRUE(kept);
    // Each row breaks one thing: a missing source, an unsupported kind, a parent that is a file, a
    // handle never given out, an empty name, and a control character in the name. Both wrong
    // parents must give the same reason.
    const struct {
        XarHandle parent;
        QString name;
        QString path;
        QString reason;
    } failures[] = {
        {{}, "missing", root.makePath("no/such/file"), "No such file or directory"},
        {{}, "fifo", fifo, "unsupported file type"},
        {kept, "child", file, "no such parent folder"},
        {XarHandle{99}, "child", file, "no such parent folder"},
        {{}, "", file, "invalid name"},
        {{}, QString::fromUtf8("bell\x07"), file, "invalid name"},
    };
    for (const auto &failure : failures) {
        ZUNOError error;
        // The reason is looked for within the message, so the text around it may change without
        // breaking the test.
        EXPECT_FALSE(writer.addFromPath(failure.parent, failure.name, failure.path, &error))
            << failure.name.toStdString();
        EXPECT_TRUE(error.localizedDescription().contains(failure.reason))
            << error.localizedDescription().toStdString();
    }
    // Added after all the failures to show that a refused item leaves the writer usable.
    ASSERT_TRUE(writer.addFromPath({}, QStringLiteral("second"), file));
    ASSERT_TRUE(writer.close());

    XarReader reader;
    ASSERT_TRUE(reader.open(archivePath));
    // Exactly the two good items: a refused one must leave neither an entry in the TOC nor bytes
    // that would upset the checksums.
    ASSERT_EQ(reader.entries().size(), 2);
    EXPECT_EQ(reader.entries()[1].name, "second");
    EXPECT_TRUE(reader.verify());
    EXPECT_EQ(reader.data(reader.entries()[1]), readFile(file));
}

TEST_F(XarTest, OnlyTheCompressionOptionIsTaken)
{
    XarWriter writer;
    ASSERT_TRUE(writer.open(archivePath));
    EXPECT_TRUE(writer.setOption("compression", "none"));
    EXPECT_TRUE(writer.setOption("compression", "gzip"));
    EXPECT_FALSE(writer.setOption("compression", "bzip2"));
    // Refused although SHA-1 is the TOC checksum the writer uses anyway: an option is judged by
    // its name, not by whether its value would fit.
    EXPECT_FALSE(writer.setOption("toc-cksum", "sha1"));
}

TEST_F(XarTest, WithoutCloseNothingIsWritten)
{
    {
        // The inner block destroys the writer with an item added but close() never called, so the
        // checks after it see what the destructor leaves behind.
        XarWriter writer;
        ASSERT_TRUE(writer.open(archivePath));
        ASSERT_TRUE(writer.addFromPath({}, "Distribution", QDir(work).filePath("Distribution")));
    }
    EXPECT_FALSE(QFileInfo::exists(archivePath));
    // Lists hidden files too, so a temporary file left beside the archive's path would be found.
    // The work folder does not count, as only files are listed.
    EXPECT_EQ(QDir(QFileInfo(archivePath).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList());
}

TEST_F(XarTest, ACopiedEntryKeepsItsStoredBytesAndChecksums)
{
    writeFlatPackage();
    XarReader source;
    ASSERT_TRUE(source.open(archivePath));
    const QString copyPath = root.makePath(QStringLiteral("copy.pkg"));
    XarWriter writer;
    ASSERT_TRUE(writer.open(copyPath));
    // The copy is written with the other compression, which must not touch copied bytes.
    writer.setOption("compression", "none");
    QHash<QString, XarHandle> handles;
    // allEntries() gives a folder before its contents, so the parent's handle is in the map by the
    // time a child needs it.
    for (const XarEntry *entry : source.allEntries()) {
        const qsizetype slash = entry->path.lastIndexOf(QLatin1Char('/'));
        ZUNOError error;
        const XarHandle copy = writer.addCopy(
            slash < 0 ? XarHandle() : handles.value(entry->path.left(slash)), source, *entry, &error);
        ASSERT_TRUE(copy) << entry->path.toStdString() << ": " << error.localizedDescription().toStdString();
        handles.insert(entry->path, copy);
    }
    ASSERT_TRUE(writer.close());

    XarReader copied;
    ASSERT_TRUE(copied.open(copyPath));
    EXPECT_TRUE(copied.verify());
    const QList<const XarEntry *> before = source.allEntries();
    const QList<const XarEntry *> after = copied.allEntries();
    // Asserted, because the loop below uses one index for both lists.
    ASSERT_EQ(after.size(), before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const std::string name = before[i]->path.toStdString();
        EXPECT_EQ(after[i]->path, before[i]->path) << name;
        EXPECT_EQ(after[i]->mode, before[i]->mode) << name;
        // Comparing stored bytes, not decoded ones, shows that nothing was compressed anew:
        // Welcome.txt has to stay gzip although the writer is set to "none".
        EXPECT_EQ(copied.rawData(*after[i]), source.rawData(*before[i])) << name;
        if (!before[i]->data)
            continue;
        EXPECT_EQ(after[i]->data->encoding, before[i]->data->encoding) << name;
        EXPECT_EQ(after[i]->data->archivedChecksum, before[i]->data->archivedChecksum) << name;
        EXPECT_EQ(after[i]->data->extractedChecksum, before[i]->data->extractedChecksum) << name;
    }
}

namespace {

// A test signer: an RSA key and a self-signed certificate made for the test.
struct TestIdentity {
    // The key is made first, as the certificate carries its public half and is signed with its
    // private half. The certificate object is dropped once its DER bytes are copied; only these
    // and the key are kept.
    TestIdentity()
    {
        key = EVP_RSA_gen(2048);
        X509 *certificate = X509_new();
        // X.509 versions count from zero, so 2 means version 3.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        // Valid from now for 3600 seconds, one hour.
        X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME *name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char *>("ZUNO Test Signer"), -1, -1, 0);
        // The issuer equal to the subject makes the certificate self-signed. It has to be set
        // before X509_sign(), because the signature covers all the fields filled in above.
        X509_set_issuer_name(certificate, name);
        X509_sign(certificate, key, EVP_sha256());
        // With a null pointer i2d_X509() allocates the buffer itself, which is why it is copied
        // and then released with OPENSSL_free().
        unsigned char *der = nullptr;
        const int length = i2d_X509(certificate, &der);
        certificateDer = QByteArray(reinterpret_cast<const char *>(der), length);
        OPENSSL_free(der);
        X509_free(certificate);
    }
    // The object owns the key and frees it once, so hand it on by reference and not by copy.
    ~TestIdentity() { EVP_PKEY_free(key); }

    // RSA PKCS#1 v1.5 over a SHA-1 digest (with its DigestInfo).
    QByteArray sign(const QByteArray &digest) const
    {
        // The digest must be a finished SHA-1 of 20 bytes: it is not hashed again here, only
        // wrapped and padded.
        EVP_PKEY_CTX *context = EVP_PKEY_CTX_new(key, nullptr);
        EVP_PKEY_sign_init(context);
        EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING);
        EVP_PKEY_CTX_set_signature_md(context, EVP_sha1());
        size_t length = 0;
        // A null output asks only for the room needed, 256 bytes for a 2048-bit key; the second
        // call signs and sets the length actually used.
        EVP_PKEY_sign(context, nullptr, &length, reinterpret_cast<const unsigned char *>(digest.constData()),
                      size_t(digest.size()));
        QByteArray signature(qsizetype(length), Qt::Uninitialized);
        EVP_PKEY_sign(context, reinterpret_cast<unsigned char *>(signature.data()), &length,
                      reinterpret_cast<const unsigned char *>(digest.constData()), size_t(digest.size()));
        EVP_PKEY_CTX_free(context);
        return signature.left(qsizetype(length));
    }

    EVP_PKEY *key = nullptr;
    QByteArray certificateDer;
};

// Verifies signature over digest with the public key of a DER certificate.
bool verifiesWith(const QByteArray &certificateDer, const QByteArray &digest, const QByteArray &signature)
{
    // d2i_X509() moves the pointer it is given past what it has read, so it gets a variable of its
    // own.
    const unsigned char *der = reinterpret_cast<const unsigned char *>(certificateDer.constData());
    X509 *certificate = d2i_X509(nullptr, &der, certificateDer.size());
    if (!certificate)
        return false;
    // The public key is borrowed from the certificate, so it is not freed itself, and the
    // certificate must live until the check is done.
    EVP_PKEY_CTX *context = EVP_PKEY_CTX_new(X509_get0_pubkey(certificate), nullptr);
    EVP_PKEY_verify_init(context);
    EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING);
    EVP_PKEY_CTX_set_signature_md(context, EVP_sha1());
    const int verified = EVP_PKEY_verify(
        context, reinterpret_cast<const unsigned char *>(signature.constData()), size_t(signature.size()),
        reinterpret_cast<const unsigned char *>(digest.constData()), size_t(digest.size()));
    EVP_PKEY_CTX_free(context);
    X509_free(certificate);
    // EVP_PKEY_verify() gives 1 for a match and 0 or a negative number otherwise; a plain truth
    // test would count an error as a match.
    return verified == 1;
}

} // namespace

TEST_F(XarTest, ASignatureSlotFilledByTheSignerVerifiesAgainstTheEmbeddedCertificate)
{
    const TestIdentity identity;
    // Must come back byte for byte like the real one, so the writer and reader may not parse the
    // chain members.
    const QByteArray otherCertificate("not a certificate, only a second chain member");
    XarWriter writer;
    ASSERT_TRUE(writer.open(archivePath));
    QByteArray signedDigest;
    // The size is given up front because the TOC states it and is itself what gets signed: 2048
    // bits make 256 bytes. The signer is called later, during close(), so identity and
    // signedDigest, which it uses by reference, have to live until then.
    writer.setSignature(QStringLiteral("RSA"), 256, {identity.certificateDer, otherCertificate},
                        [&](const QByteArray &digest) {
                            signedDigest = digest;
                            return identity.sign(digest);
                        });
    addFlatPackage(writer);
    ZUNOError error;
    ASSERT_TRUE(writer.close(&error)) << error.localizedDescription().toStdString();

    XarReader reader;
    ASSERT_TRUE(reader.open(archivePath));
    ASSERT_TRUE(reader.toc().signature.has_value());
    const XarSignature &signature = *reader.toc().signature;
    EXPECT_EQ(signature.range.style, "RSA");
    // The signature follows the TOC checksum, which takes heap bytes 0 to 19.
    EXPECT_EQ(signature.range.offset, 20u);
    EXPECT_EQ(signature.range.size, 256u);
    EXPECT_EQ(signature.certificates, (QList<QByteArray>{identity.certificateDer, otherCertificate}));
    const QByteArray digest = QCryptographicHash::hash(reader.compressedToc(), QCryptographicHash::Sha1);
    // The signer was given the digest of the compressed TOC as it stands in the file, so the TOC
    // cannot have changed after signing.
    EXPECT_EQ(signedDigest, digest);
    EXPECT_TRUE(verifiesWith(signature.certificates.first(), digest, reader.heapBytes(20, 256)));
    EXPECT_TRUE(reader.verify(&error)) << error.localizedDescription().toStdString();
    // The data follows the signature, and other readers still find it.
    for (const XarEntry *entry : reader.allEntries()) {
        if (entry->data) {
            // 20 bytes of checksum and 256 of signature come first; an entry starting below 276
            // would overlap them.
            EXPECT_GE(entry->data->offset, 276u) << entry->path.toStdString();
        }
    }
    EXPECT_EQ(readWithLibarchive(archivePath).size(), kFlatPackage.size());
}

TEST_F(XarTest, ASignerThatGivesTheWrongSizeFailsTheCloseAndWritesNothing)
{
    XarWriter writer;
    ASSERT_TRUE(writer.open(archivePath));
    // Answers with 0 bytes where 256 were reserved. The TOC already states that size, so close()
    // has to fail and leave no file at the path.
    writer.setSignature(QStringLiteral("RSA"), 256, {}, [](const QByteArray &) { return QByteArray(); });
    ASSERT_TRUE(writer.addFromPath({}, "Distribution", QDir(work).filePath("Distribution")));
    ZUNOError error;
    EXPECT_FALSE(writer.close(&error));
    EXPECT_TRUE(error.localizedDescription().contains("signer"))
        << error.localizedDescription().toStdString();
    EXPECT_FALSE(QFileInfo::exists(archivePath));
}

// An entry compressed by another writer, read piece by piece in each encoding it offers: the
// file's bytes, never more at once than asked for; a stated size smaller or larger than the
// data fails the stream.
TEST_F(XarTest, AStreamDecodesAnEntryOfAnotherWriterWithinItsStatedSize)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/bsdtar")))
        GTEST_SKIP() << "bsdtar (libarchive-tools) is not installed";
    // 300000 bytes that hardly compress make the stored data long, and the 1048576 equal ones
    // expand from very little input, so a decoder has far more output ready than one 4096-byte
    // piece can take.
    const QByteArray contents = randomBytes(300000, 3) + QByteArray(1 << 20, 'z');
    writeFile(QDir(work).filePath(QStringLiteral("big")), contents);
    // This exact text, "<size>1348576</size>", is what the edits look for in the TOC.
    const QByteArray statedSize = "<size>" + QByteArray::number(contents.size()) + "</size>";
    // Makes an edit for rewriteToc() that changes only the stated size and leaves the stored data
    // alone. The size is captured by value, because the returned function outlives the call that
    // made it.
    const auto statingSize = [&](qsizetype size) {
        return [&statedSize, size](const QByteArray &xml) {
            return QByteArray(xml).replace(statedSize, "<size>" + QByteArray::number(size) + "</size>");
        };
    };
    for (const QString compression : {"gzip", "bzip2"}) {
        const QString archive = root.makePath("big-" + compression + ".xar");
        const ToolRun made = runTool(QStringLiteral("/usr/bin/bsdtar"),
                                     {"--format", "xar", "--options", "xar:compression=" + compression, "-cf",
                                      archive, "-C", work, "big"});
        ASSERT_EQ(made.status, 0) << made.output.toStdString();
        // Kept in memory, since each case below overwrites the same file and the altered ones
        // start from these bytes.
        const QByteArray written = readFile(archive);
        const struct {
            const char *name;
            QByteArray archive;
            QString reason;
        } cases[] = {
            {"as written", written, QString()},
            {"one byte less stated", rewriteToc(written, statingSize(contents.size() - 1)),
             "big: compressed data larger than its stated size"},
            {"one byte more stated", rewriteToc(written, statingSize(contents.size() + 1)),
             "big: data does not match its stated size"},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(compression.toStdString() + ", " + c.name);
            writeFile(archive, c.archive);
            XarReader reader;
            ASSERT_TRUE(reader.open(archive));
            const XarEntry *entry = entryAt(reader, QStringLiteral("big"));
            ASSERT_TRUE(entry && entry->data);
            EXPECT_EQ(entry->data->encoding, "application/x-" + compression);
            ZUNOError error;
            const std::unique_ptr<XarDataStream> stream = reader.dataStream(*entry, &error);
            ASSERT_TRUE(stream) << error.localizedDescription().toStdString();
            QByteArray read;
            char piece[4096];
            qint64 got = 0;
            // A positive count is data, 0 the end and -1 a failure. An altered entry may well give
            // pieces before it fails, so only the final value decides.
            while ((got = stream->read(piece, sizeof piece, &error)) > 0) {
                ASSERT_LE(got, qint64(sizeof piece));
                read.append(piece, got);
            }
            // A null reason marks the case that has to succeed.
            if (c.reason.isNull()) {
                EXPECT_EQ(got, 0) << error.localizedDescription().toStdString();
                // Compared as a plain truth value, so a mismatch does not print more than a
                // megabyte of bytes.
                EXPECT_TRUE(read == contents);
            } else {
                EXPECT_EQ(got, -1);
                // Only the end of the message is fixed, from the entry's name onward, so what
                // comes before it may vary.
                EXPECT_TRUE(error.localizedDescription().endsWith(c.reason))
                    << error.localizedDescription().toStdString();
            }
        }
    }
}
