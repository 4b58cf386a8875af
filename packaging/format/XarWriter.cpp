/*
 * Builds a xar archive in two stages. While entries are added, their data goes one after another
 * into a temporary spool file and their fields into a flat list of nodes. Closing turns the list
 * into the TOC tree and writes header, compressed TOC, digest, signature and the spooled data, in
 * that order. Data offsets count from the start of the spool until then, because the room for the
 * signature in front of the data may still change. Open the archive before any other call, as
 * opening discards earlier state, and add a folder before what lies in it.
 */
#include "packaging/format/XarWriter.h"
#include "packaging/format/BigEndian.h"
#include "packaging/format/FolderWalk.h"
#include "packaging/format/PackageFormatError.h"
#include "packaging/format/XarReader.h"
#include "packaging/format/XarTocXml.h"
#include "packaging/format/ZlibStream.h"
#include "platform/Clock.h"
#include "platform/Groups.h"
#include "platform/ItemStatus.h"
#include "platform/OutputFile.h"
#include "platform/UserDatabase.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <vector>

namespace zuno::packaging {

namespace {

// The sum of what header() appends: 4 + 2 + 2 + 8 + 8 + 4 bytes. A change to the fields must
// change this too.
constexpr quint16 kHeaderSize = 28;
// The length of a SHA-1 digest, which takes up the first bytes of the heap.
constexpr quint64 kDigestSize = 20;
constexpr qint64 kXarCopyChunkSize = 256 * 1024;

// Converts to UTC, which the literal Z states: 0 gives 1970-01-01T00:00:00Z.
QString xarTime(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

// Text that an XML document cannot carry would make the whole TOC unreadable.
bool isXmlText(const QString &text)
{
    // Unpaired surrogates have no place in XML and are caught here; the loop below sees single
    // code units and could not tell.
    if (!text.isValidUtf16())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Of the control characters below U+0020, XML 1.0 allows just tab, line feed and carriage
        // return.
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF)
            return false;
    }
    return true;
}

// Looks at what the link leads to. Without a status for the target the link counts as broken, and
// everything that is not a folder counts as a file.
QString linkType(const QByteArray &path)
{
    const auto target = platform::itemStatusThroughLinks(path);
    if (!target)
        return QStringLiteral("broken");
    return target->isDirectory() ? QStringLiteral("directory") : QStringLiteral("file");
}

// The entry's fields from the item on disk (a link itself, not its target).
bool describe(const QString &path, XarEntry *entry, ZUNOError *error)
{
    const QByteArray native = QFile::encodeName(path);
    const auto status = platform::itemStatus(native);
    if (!status)
        return formatError(error, PackageFormatFileError, systemErrorText(path));
    if (status->isRegular()) {
        entry->type = QStringLiteral("file");
    } else if (status->isDirectory()) {
        entry->type = QStringLiteral("directory");
    } else if (status->isSymbolicLink()) {
        QByteArray target;
        if (!readLinkTarget(native, &target, error))
            return false;
        entry->type = QStringLiteral("symlink");
        entry->linkTarget = QFile::decodeName(target);
        entry->linkType = linkType(native);
    } else {
        return formatError(error, PackageFormatUnsupported, path + QStringLiteral(": unsupported file type"));
    }
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type, which has its
    // own field: 0100644 becomes 0644.
    entry->mode = status->mode & 07777;
    entry->uid = status->owner;
    entry->gid = status->group;
    entry->user = platform::userNameForUid(status->owner);
    entry->group = platform::groupNameForGid(status->group);
    entry->atime = xarTime(status->accessTime.seconds);
    entry->mtime = xarTime(status->modificationTime.seconds);
    entry->ctime = xarTime(status->changeTime.seconds);
    entry->inode = status->inode;
    entry->deviceno = status->device;
    return true;
}

QString hex(const QCryptographicHash &hash)
{
    return QString::fromLatin1(hash.result().toHex());
}

// All numbers are big-endian, and the compressed length comes before the uncompressed one.
QByteArray header(quint64 compressedLength, quint64 length)
{
    QByteArray bytes("xar!");
    BigEndian::append<quint16>(bytes, kHeaderSize);
    BigEndian::append<quint16>(bytes, 1);
    BigEndian::append<quint64>(bytes, compressedLength);
    BigEndian::append<quint64>(bytes, length);
    BigEndian::append<quint32>(bytes, kXarChecksumSha1);
    return bytes;
}

} // namespace

struct XarWriter::Private {
    // The tree is kept as links to parents; entry.children stays empty here and is filled only in
    // the copies that tree() makes.
    struct Node {
        XarEntry entry;
        // The id of the parent folder, 0 for the top level.
        quint64 parent = 0;
    };
    struct Signature {
        // The size is promised before the signer runs: it goes into the TOC, and the TOC's digest
        // is what gets signed.
        QString style;
        qint64 size = 0;
        QList<QByteArray> certificates;
        Signer signer;
    };

    QString path;
    // Null while no archive is open, which is how the other methods tell. The temporary file is
    // removed along with this object.
    std::unique_ptr<QTemporaryFile> spool;
    // Applies to files added from now on. Copied entries keep the encoding they came with.
    bool gzip = true;
    std::vector<Node> nodes; // the entry with id n at index n - 1
    std::optional<Signature> signature;

    bool checkAddition(XarHandle parent, const QString &name, ZUNOError *error) const
    {
        if (!spool)
            return formatError(error, PackageFormatUsageError, QStringLiteral("the archive is not open"));
        // Ids start at 1, so with three nodes 1 to 3 are valid. The range test comes first to keep
        // the index within the list, and an empty handle means the top level.
        if (parent.id > nodes.size() ||
            (parent && nodes[parent.id - 1].entry.type != QLatin1String("directory")))
            return formatError(error, PackageFormatUsageError, QStringLiteral("no such parent folder"));
        if (name.isEmpty() || !isXmlText(name))
            return formatError(error, PackageFormatUsageError,
                               QStringLiteral("invalid name \"%1\"").arg(name));
        return true;
    }

    // The id is the position plus one: the first node gets 1. Since a parent must already be in
    // the list, its id is lower than its child's, which rules out cycles and lets the recursion in
    // tree() end.
    XarHandle append(XarHandle parent, XarEntry entry)
    {
        entry.id = nodes.size() + 1;
        nodes.push_back({std::move(entry), parent.id});
        return XarHandle{nodes.size()};
    }

    // Runs write with a sink into the spool; a failure takes back what it spooled.
    bool spoolData(XarData *data, const std::function<bool(const ByteSink &sink)> &write)
    {
        // New data always starts at the end of the spool. If it held 1000 bytes and holds 1300
        // afterwards, the entry gets offset 1000 and length 300.
        const qint64 start = spool->size();
        const ByteSink sink = [this](const char *bytes, qsizetype size) {
            return spool->write(bytes, size) == size;
        };
        if (!write(sink)) {
            // Cutting the file back is not enough: the write position must return to the same
            // place, or the next entry's data would not begin where its offset says.
            spool->resize(start);
            spool->seek(start);
            return false;
        }
        data->offset = quint64(start);
        data->length = quint64(spool->size() - start);
        return true;
    }

    // Keeps two checksums in one pass: archived over the bytes that reach the spool, extracted
    // over the bytes read from the file. Without compression the two are equal.
    bool spoolFile(const QString &path, XarData *data, ZUNOError *error)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return formatError(error, PackageFormatFileError,
                               path + QStringLiteral(": ") + file.errorString());
        QCryptographicHash archived(QCryptographicHash::Sha1);
        QCryptographicHash extracted(QCryptographicHash::Sha1);
        data->encoding = gzip ? XarEncodingGzip : XarEncodingNone;
        const bool spooled = spoolData(data, [&](const ByteSink &spoolSink) {
            // Stands between the deflater and the spool, so the archived checksum sees exactly the
            // bytes that are stored.
            const ByteSink sink = [&](const char *bytes, qsizetype size) {
                archived.addData(QByteArrayView(bytes, size));
                return spoolSink(bytes, size);
            };
            ZlibDeflater deflater;
            QByteArray buffer(kXarCopyChunkSize, Qt::Uninitialized);
            qint64 got = 0;
            while ((got = file.read(buffer.data(), buffer.size())) > 0) {
                extracted.addData(QByteArrayView(buffer.constData(), got));
                // The size is summed from what was really read, so it agrees with the checksum
                // even if the file changes meanwhile. data must come in with a size of 0.
                data->size += quint64(got);
                if (!(gzip ? deflater.feed(buffer.constData(), got, false, sink)
                           : sink(buffer.constData(), got)))
                    return false;
            }
            // A read gives 0 at the end and -1 on failure, and only the former may finish the
            // compressed stream. The closing call is needed for an empty file as well, where the
            // loop never ran.
            return got == 0 && (!gzip || deflater.feed(nullptr, 0, true, sink));
        });
        // Either side may have failed. An error set on the source file names it as the cause;
        // otherwise the spool's message is used.
        if (!spooled)
            return formatError(error, PackageFormatFileError,
                               path + QStringLiteral(": ") +
                                   (file.error() ? file.errorString() : spool->errorString()));
        data->archivedChecksumStyle = data->extractedChecksumStyle = QStringLiteral("sha1");
        data->archivedChecksum = hex(archived);
        data->extractedChecksum = hex(extracted);
        return true;
    }

    // Works on copies, leaving the offsets in nodes relative to the spool. Shifting the nodes
    // themselves would add heapBase again if the TOC were built a second time.
    XarEntry tree(quint64 id, const std::vector<std::vector<quint64>> &children, quint64 heapBase) const
    {
        XarEntry entry = nodes[id - 1].entry;
        if (entry.data)
            entry.data->offset += heapBase;
        for (const quint64 child : children[id])
            entry.children.append(tree(child, children, heapBase));
        return entry;
    }

    XarToc toc() const
    {
        // The heap begins with the digest and the signature. With a signature of 256 bytes the
        // base is 276, and data at 1000 in the spool gets the heap offset 1276.
        const quint64 heapBase = kDigestSize + (signature ? quint64(signature->size) : 0);
        XarToc toc;
        // Written in UTC but without the Z that the entries' times carry.
        toc.creationTime =
            platform::Clock::instance().now().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
        toc.checksum = {QStringLiteral("sha1"), 0, kDigestSize};
        if (signature)
            toc.signature = XarSignature{{signature->style, kDigestSize, quint64(signature->size)},
                                         signature->certificates};
        // Indexed by parent id, with slot 0 for the top level, hence one more than there are
        // nodes. Going through the ids in rising order keeps siblings in the order they were
        // added.
        std::vector<std::vector<quint64>> children(nodes.size() + 1);
        for (quint64 id = 1; id <= nodes.size(); ++id)
            children[nodes[id - 1].parent].push_back(id);
        for (const quint64 id : children[0])
            toc.files.append(tree(id, children, heapBase));
        return toc;
    }

    bool spoolFailure(ZUNOError *error) const
    {
        return formatError(error, PackageFormatFileError, path + QStringLiteral(": ") + spool->errorString());
    }

    bool writeArchive(platform::OutputFile &out, ZUNOError *error)
    {
        const QByteArray xml = XarTocXml::write(toc());
        // The digest covers the compressed TOC. That states the signature's place, size and
        // certificates but not its bytes, which is why the digest can be final before anything is
        // signed.
        const QByteArray compressed = deflateAll(xml);
        const QByteArray digest = QCryptographicHash::hash(compressed, QCryptographicHash::Sha1);
        QByteArray head = header(quint64(compressed.size()), quint64(xml.size())) + compressed + digest;
        if (signature) {
            const QByteArray signatureBytes = signature->signer(digest);
            // The offsets in the TOC already count on the promised size. A signature of another
            // length would shift all data behind it away from its stated place.
            if (signatureBytes.size() != signature->size)
                return formatError(error, PackageFormatUsageError,
                                   QStringLiteral("the signer gave %1 bytes instead of %2")
                                       .arg(signatureBytes.size())
                                       .arg(signature->size));
            head += signatureBytes;
        }
        ZUNOError failure;
        if (!out.write(head, &failure))
            return outputFileError(error, failure);
        // Buffered bytes may first fail to reach the disk here, so the flush is checked before the
        // spool is read from its start.
        if (!spool->flush() || !spool->seek(0))
            return spoolFailure(error);
        QByteArray buffer(kXarCopyChunkSize, Qt::Uninitialized);
        qint64 got = 0;
        while ((got = spool->read(buffer.data(), buffer.size())) > 0) {
            if (!out.write(QByteArray::fromRawData(buffer.constData(), got), &failure))
                return outputFileError(error, failure);
        }
        // The loop ends on 0 at the end of the spool and on -1 for a read error, which must not
        // pass for a complete copy.
        return got == 0 || spoolFailure(error);
    }
};

XarWriter::XarWriter() : d(std::make_unique<Private>()) {}

XarWriter::~XarWriter() = default;

// Starts from fresh state: compression is gzip again and an earlier signature is gone, so set both
// after this call. The spool lies in the target's folder. If it cannot be opened, the writer stays
// closed.
bool XarWriter::open(const QString &path, ZUNOError *error)
{
    d = std::make_unique<Private>();
    d->path = path;
    auto spool = std::make_unique<QTemporaryFile>(QFileInfo(path).absolutePath() +
                                                  QStringLiteral("/.xar-spool-XXXXXX"));
    if (!spool->open())
        return formatError(error, PackageFormatFileError, path + QStringLiteral(": ") + spool->errorString());
    d->spool = std::move(spool);
    return true;
}

// Files added earlier keep the encoding they were spooled with, so one archive can hold both
// kinds.
bool XarWriter::setOption(const QString &key, const QString &value, ZUNOError *error)
{
    if (key != QLatin1String("compression") ||
        (value != QLatin1String("gzip") && value != QLatin1String("none")))
        return formatError(error, PackageFormatUsageError,
                           QStringLiteral("unsupported option %1=%2").arg(key, value));
    d->gzip = value == QLatin1String("gzip");
    return true;
}

// Adds the single item at path; what a folder contains must be added by further calls with the
// returned handle. On failure the handle is empty and no node is appended, so ids already given
// out stay valid.
XarHandle XarWriter::addFromPath(XarHandle parent, const QString &name, const QString &path, ZUNOError *error)
{
    XarEntry entry;
    entry.name = name;
    if (!d->checkAddition(parent, name, error) || !describe(path, &entry, error))
        return {};
    if (!isXmlText(entry.linkTarget)) {
        formatError(error, PackageFormatUnsupported, path + QStringLiteral(": link target cannot be stored"));
        return {};
    }
    // Only regular files get data; folders and links are described by their fields alone.
    if (entry.type == QLatin1String("file") && !d->spoolFile(path, &entry.data.emplace(), error))
        return {};
    return d->append(parent, std::move(entry));
}

// Copies the stored bytes without decoding them, which keeps the source's encoding, size and
// checksums true. Only offset and length are set anew, and the compression option has no effect.
// source must belong to reader.
XarHandle XarWriter::addCopy(XarHandle parent, const XarReader &reader, const XarEntry &source,
                             ZUNOError *error)
{
    if (!d->checkAddition(parent, source.name, error))
        return {};
    XarEntry entry = source;
    // Children are not copied along; each needs its own call with the new parent's handle. The old
    // id is replaced when the node is appended.
    entry.children.clear();
    entry.path.clear();
    ZUNOError failure;
    if (entry.data && !d->spoolData(&*entry.data, [&](const ByteSink &sink) {
            return reader.readRaw(source, sink, &failure);
        })) {
        // readRaw answers false without an error when the sink stopped it. An empty failure
        // therefore means that writing to the spool went wrong, and the message is taken from
        // there.
        setError(error, failure.isNull()
                            ? ZUNOError::withMessage(PackageFormatErrorDomain, PackageFormatFileError,
                                                     d->path + QStringLiteral(": ") + d->spool->errorString())
                            : failure);
        return {};
    }
    return d->append(parent, std::move(entry));
}

// Call it between open and close; a second call replaces the first. The signer runs during close,
// gets the 20 raw digest bytes and must return exactly size bytes.
void XarWriter::setSignature(const QString &style, qint64 size, const QList<QByteArray> &certificates,
                             Signer signer)
{
    d->signature = Private::Signature{style, size, certificates, std::move(signer)};
}

bool XarWriter::close(ZUNOError *error)
{
    if (!d->spool)
        return formatError(error, PackageFormatUsageError, QStringLiteral("the archive is not open"));
    // The archive replaces what is at its path only once it is whole on the disk.
    platform::OutputFile out;
    ZUNOError failure;
    if (!out.open(d->path, platform::OutputFile::Creation::Replace, 0644, &failure))
        return outputFileError(error, failure);
    if (!d->writeArchive(out, error))
        return false;
    if (!out.close(&failure))
        return outputFileError(error, failure);
    // Reached only on success. It drops the spool and the nodes, and further additions are refused
    // until the next open.
    d = std::make_unique<Private>();
    return true;
}

} // namespace zuno::packaging
