/*
 * Opens a xar archive, parses its header and table of contents, and gives out entry bytes raw,
 * decoded or checked. open() must succeed first, as it sets the heap offset and the TOC that the
 * rest relies on. Pushed reads run from readRaw() through decode() to a sink, and readData(),
 * data() and verifyEntry() build on them; dataStream() gives a pulled read that checks itself at
 * its end. Both kinds share one QFile and seek before reading. Streams hold a bare pointer to it,
 * so they must not outlive the reader or a second open().
 */
#include "packaging/format/XarReader.h"
#include "packaging/format/BigEndian.h"
#include "packaging/format/Bzip2Stream.h"
#include "packaging/format/PackageFormatError.h"
#include "packaging/format/XarTocXml.h"

#include <QCryptographicHash>
#include <optional>

namespace zuno::packaging {

namespace {

// The fields readHeader() takes: 4 + 2 + 2 + 8 + 8 + 4 bytes. A header may be longer; readToc()
// skips the rest.
constexpr quint16 kMinimumHeaderSize = 28;
constexpr quint32 kXarMagic = 0x78617221; // "xar!"
constexpr quint64 kSha1Size = 20;
constexpr qint64 kXarReadChunkSize = 256 * 1024;
// Compressed input taken per read from the archive; what it decodes to goes out no faster than
// the caller's buffers take it, however much that is.
constexpr qint64 kStreamInflateInput = 4096;

bool isStoredEncoding(const QString &encoding)
{
    return encoding.isEmpty() || encoding == XarEncodingNone;
}

bool isKnownEncoding(const QString &encoding)
{
    return isStoredEncoding(encoding) || encoding == XarEncodingGzip || encoding == XarEncodingBzip2;
}

// The decoder of a compressed entry, bounded by its stated size; none for stored bytes.
std::unique_ptr<StreamInflater> xarInflaterFor(const XarData &data)
{
    if (data.encoding == XarEncodingGzip)
        return std::make_unique<ZlibInflater>(data.size);
    if (data.encoding == XarEncodingBzip2)
        return std::make_unique<Bzip2Inflater>(data.size);
    // Unknown encodings end here too, so callers must reject them with isKnownEncoding() before
    // they take null to mean stored bytes.
    return nullptr;
}

// Gives nothing for an unlisted style and for an empty one; checksumsKnown() tells the two apart.
std::optional<QCryptographicHash::Algorithm> algorithmFor(const QString &style)
{
    const std::pair<const char *, QCryptographicHash::Algorithm> styles[] = {
        {"sha1", QCryptographicHash::Sha1},
        {"md5", QCryptographicHash::Md5},
        {"sha256", QCryptographicHash::Sha256},
        {"sha512", QCryptographicHash::Sha512},
    };
    for (const auto &[name, algorithm] : styles) {
        if (style.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return algorithm;
    }
    return std::nullopt;
}

// Turns an entry's stored bytes, as they arrive, into the file's bytes, and checks at the
// end that they are complete and exactly of the stated size.
class DataDecoder {
public:
    DataDecoder(const XarData &data, ByteSink sink)
        : m_data(data), m_sink(std::move(sink)), m_inflater(xarInflaterFor(data))
    {
    }

    bool supported() const { return isKnownEncoding(m_data.encoding); }

    bool feed(const char *bytes, qsizetype size)
    {
        if (m_inflater)
            return m_inflater->feed(bytes, size, m_sink, &m_reason);
        // Stored bytes pass straight through; their count is compared with the stated size only in
        // finish().
        m_produced += quint64(size);
        return m_sink(bytes, size);
    }

    bool finish()
    {
        // The inflater already refuses surplus output, so the count catches a stream that gives
        // too little. finished() catches one cut off before its end, even if all the file's bytes
        // came out.
        const bool complete = m_inflater ? m_inflater->finished() && m_inflater->produced() == m_data.size
                                         : m_produced == m_data.size;
        if (!complete && m_reason.isEmpty())
            m_reason = QStringLiteral("data does not match its stated size");
        return complete;
    }

    QString reason() const { return m_reason; }

private:
    // A reference, so the XarData must outlive the decoder.
    const XarData &m_data;
    ByteSink m_sink;
    std::unique_ptr<StreamInflater> m_inflater;
    quint64 m_produced = 0;
    QString m_reason;
};

// A checksum recorded in the TOC and the one computed over the bytes read.
class Checksum {
public:
    Checksum(const QString &style, const QString &hex) : m_expected(hex)
    {
        // Without a known style m_hash stays empty and matches() answers true, so checksumsKnown()
        // has to run before the result means anything.
        if (const auto algorithm = algorithmFor(style))
            m_hash.emplace(*algorithm);
    }

    // The answer is always true so that a sink can return it directly and go on.
    bool add(const char *bytes, qsizetype size)
    {
        if (m_hash)
            m_hash->addData(QByteArrayView(bytes, size));
        return true;
    }

    bool matches() const
    {
        // Case is ignored, so upper-case hex in the TOC matches as well.
        return !m_hash ||
               QString::fromLatin1(m_hash->result().toHex()).compare(m_expected, Qt::CaseInsensitive) == 0;
    }

private:
    QString m_expected;
    std::optional<QCryptographicHash> m_hash;
};

// An entry without a checksum has nothing to check; a style we do not know cannot be checked.
bool checksumsKnown(const QString &archive, const XarEntry &entry, ZUNOError *error)
{
    if (!entry.data)
        return true;
    for (const QString &style : {entry.data->archivedChecksumStyle, entry.data->extractedChecksumStyle}) {
        if (!style.isEmpty() && !algorithmFor(style))
            return formatError(
                error, PackageFormatUnsupported,
                QStringLiteral("%1: %2: unsupported checksum style %3").arg(archive, entry.path, style));
    }
    return true;
}

// Everything read gives to its sink, in one array (empty but not null for no bytes); null
// when read fails.
QByteArray collected(const std::function<bool(const ByteSink &sink)> &read)
{
    QByteArray bytes("");
    const bool complete = read([&](const char *chunk, qsizetype size) {
        bytes.append(chunk, size);
        return true;
    });
    return complete ? bytes : QByteArray();
}

} // namespace

// What a stream keeps between read() calls. It copies the entry's XarData, so it does not need the
// entry afterwards, but it borrows the QFile from the reader.
struct XarDataStream::State {
    State(QString entryName, QFile *archive, quint64 dataStart, const XarData &entryData)
        : name(std::move(entryName)), file(archive), start(dataStart), data(entryData),
          inflater(xarInflaterFor(data)), archived(data.archivedChecksumStyle, data.archivedChecksum),
          extracted(data.extractedChecksumStyle, data.extractedChecksum)
    {
    }

    // The archive's path and the entry's path, which fail() puts before each reason.
    QString name;
    QFile *file;
    // Position of the entry's first stored byte in the file, not in the heap.
    quint64 start;
    // Must stay declared above inflater, archived and extracted: the constructor builds them from
    // this member, and members are made in the order of declaration.
    XarData data;
    quint64 taken = 0;                        // stored bytes read so far
    std::unique_ptr<StreamInflater> inflater; // none for stored bytes
    // Counts the output of stored entries only; an inflater keeps its own count.
    quint64 produced = 0;
    char input[kStreamInflateInput]; // stored bytes not yet decoded
    // The bytes of input from inputAt up to inputSize still wait for the decoder; when the two are
    // equal, it is time to refill.
    qsizetype inputAt = 0;
    qsizetype inputSize = 0;
    Checksum archived;
    Checksum extracted;
    // Set by fail() and not cleared again; later reads answer -1 without setting an error.
    bool failed = false;
};

XarDataStream::XarDataStream(std::unique_ptr<State> state) : d(std::move(state)) {}

XarDataStream::~XarDataStream() = default;

qint64 XarDataStream::fail(ZUNOError *error, PackageFormatErrorCode code, const QString &reason)
{
    d->failed = true;
    formatError(error, code, d->name + QStringLiteral(": ") + reason);
    return -1;
}

// Called once the stored bytes are all taken and nothing more comes out. It gives 0, the end of
// the stream, only when the size and both checksums hold. The caller has the bytes by then, so it
// must read until 0 before it relies on them.
qint64 XarDataStream::finish(ZUNOError *error)
{
    const bool complete = d->inflater ? d->inflater->finished() && d->inflater->produced() == d->data.size
                                      : d->produced == d->data.size;
    if (!complete)
        return fail(error, PackageFormatMalformed, QStringLiteral("data does not match its stated size"));
    if (!d->archived.matches())
        return fail(error, PackageFormatChecksumError, QStringLiteral("archived checksum mismatch"));
    if (!d->extracted.matches())
        return fail(error, PackageFormatChecksumError, QStringLiteral("extracted checksum mismatch"));
    return 0;
}

qint64 XarDataStream::readStored(char *into, qint64 max, ZUNOError *error)
{
    // The reader's file is shared: each read starts where this stream left off.
    const qint64 want = qint64(qMin<quint64>(d->data.length - d->taken, quint64(max)));
    const qint64 got = d->file->seek(qint64(d->start + d->taken)) ? d->file->read(into, want) : -1;
    // Callers ask only while taken is below length and with room for at least one byte, so a read
    // of 0 bytes means the file ends too early and is a failure, not the end of the entry.
    if (got <= 0)
        return fail(error, PackageFormatMalformed, QStringLiteral("data cannot be read"));
    d->taken += quint64(got);
    // Hashed as stored, before any decoding; read() hashes the file's own bytes into extracted.
    d->archived.add(into, got);
    return got;
}

// Stored data goes from the file straight into buffer; compressed data passes through d->input and
// the decoder. A call returns as soon as it has some bytes, so a count below max does not mean the
// end.
qint64 XarDataStream::read(char *buffer, qint64 max, ZUNOError *error)
{
    if (d->failed)
        return -1;
    // This 0 is not the end of the stream: nothing has been read or checked.
    if (max <= 0)
        return 0;
    if (!d->inflater) {
        // An entry of no stored bytes comes here on its first read and still has its size and
        // checksums compared.
        if (d->taken == d->data.length)
            return finish(error);
        const qint64 got = readStored(buffer, max, error);
        if (got < 0)
            return -1;
        d->produced += quint64(got);
        // With a stated size of 10, a read that brings 12 stored bytes fails here, while an entry
        // of only 8 fails later in finish().
        if (d->produced > d->data.size)
            return fail(error, PackageFormatMalformed, QStringLiteral("data does not match its stated size"));
        d->extracted.add(buffer, got);
        return got;
    }
    // One input buffer can decode to far more than the caller takes: if it holds 1,000,000 bytes
    // of output and max is 65,536, at least 16 calls are needed. Each continues from inputAt, and
    // the file is read again only when the buffer is used up.
    for (;;) {
        // Refilled only when empty, since readStored() writes from the start of input. After the
        // last stored byte decode() runs with no input, which lets the decoder give out what it
        // still holds.
        if (d->inputAt == d->inputSize && d->taken < d->data.length) {
            const qint64 got = readStored(d->input, qint64(sizeof d->input), error);
            if (got < 0)
                return -1;
            d->inputAt = 0;
            d->inputSize = got;
        }
        qsizetype consumed = 0;
        QString reason;
        const qint64 written = d->inflater->decode(d->input + d->inputAt, d->inputSize - d->inputAt,
                                                   &consumed, buffer, max, &reason);
        if (written < 0)
            return fail(error, PackageFormatMalformed, reason);
        d->inputAt += consumed;
        if (written > 0) {
            d->extracted.add(buffer, written);
            return written;
        }
        // Input was taken but nothing came out, as can happen with a stream's header. Returning 0
        // here would tell the caller that the stream has ended.
        if (consumed > 0)
            continue;
        // No progress with input left means data the decoder cannot take.
        if (d->inputAt < d->inputSize)
            return fail(error, PackageFormatMalformed, QStringLiteral("damaged compressed data"));
        // The input buffer is empty and the decoder idle. If stored bytes remain, the loop
        // refills; if not, finish() decides between end and error.
        if (d->taken == d->data.length)
            return finish(error);
    }
}

XarReader::XarReader() = default;

XarReader::~XarReader() = default;

// Clears what an earlier open() left, then works in a fixed order: the header gives the TOC's
// place and the heap offset, the TOC gives the entries, and checkRanges() needs both.
bool XarReader::open(const QString &path, ZUNOError *error)
{
    m_path = path;
    m_header = {};
    m_toc = {};
    m_compressedToc.clear();
    // Destroys the file of an earlier open(), to which its streams still point.
    m_file = std::make_unique<QFile>(path);
    if (!m_file->open(QIODevice::ReadOnly))
        return formatError(error, PackageFormatFileError,
                           path + QStringLiteral(": ") + m_file->errorString());
    m_fileSize = quint64(m_file->size());
    return readHeader(error) && readToc(error) && checkRanges(m_toc.files, error);
}

bool XarReader::damaged(ZUNOError *error, const QString &reason) const
{
    return formatError(error, PackageFormatMalformed, m_path + QStringLiteral(": ") + reason);
}

bool XarReader::readHeader(ZUNOError *error)
{
    const QByteArray bytes = m_file->read(kMinimumHeaderSize);
    if (bytes.size() < kMinimumHeaderSize)
        return damaged(error, QStringLiteral("truncated header"));
    m_header.magic = BigEndian::read<quint32>(bytes, 0);
    m_header.headerSize = BigEndian::read<quint16>(bytes, 4);
    m_header.version = BigEndian::read<quint16>(bytes, 6);
    m_header.tocLengthCompressed = BigEndian::read<quint64>(bytes, 8);
    m_header.tocLengthUncompressed = BigEndian::read<quint64>(bytes, 16);
    m_header.checksumAlgorithm = BigEndian::read<quint32>(bytes, 24);
    if (m_header.magic != kXarMagic)
        return damaged(error, QStringLiteral("not a xar archive"));
    if (m_header.headerSize < kMinimumHeaderSize || m_header.headerSize > m_fileSize)
        return damaged(error, QStringLiteral("invalid header size %1").arg(m_header.headerSize));
    // Both lengths come from the file, so they are bounded before readToc() reads and inflates by
    // them.
    if (m_header.tocLengthCompressed > kMaxTocLength || m_header.tocLengthUncompressed > kMaxTocLength)
        return damaged(error, QStringLiteral("table of contents larger than 64 MiB"));
    // headerSize is at most m_fileSize by now, so the subtraction cannot wrap. In a file of 1000
    // bytes with a 28-byte header the TOC may take up to 972 bytes, which leaves an empty heap at
    // offset 1000.
    if (m_header.tocLengthCompressed > m_fileSize - m_header.headerSize)
        return damaged(error, QStringLiteral("table of contents extends past the end of the file"));
    m_heapOffset = m_header.headerSize + m_header.tocLengthCompressed;
    return true;
}

bool XarReader::readToc(ZUNOError *error)
{
    m_file->seek(m_header.headerSize);
    // Kept after parsing because verifyTocDigest() hashes the compressed bytes, not the XML.
    m_compressedToc = m_file->read(qint64(m_header.tocLengthCompressed));
    if (quint64(m_compressedToc.size()) != m_header.tocLengthCompressed)
        return damaged(error, QStringLiteral("table of contents cannot be read"));
    QByteArray xml;
    QString reason;
    if (!inflateExactly(m_compressedToc, m_header.tocLengthUncompressed, &xml, &reason))
        return damaged(error, QStringLiteral("table of contents: ") + reason);
    if (!XarTocXml::read(xml, &m_toc, &reason))
        return damaged(error, reason);
    return true;
}

// Avoids adding offset and length, whose sum could wrap. In a heap of 100 bytes, offset 90 with
// length 10 passes and with length 11 fails; offset 100 with length 0 passes.
bool XarReader::inHeap(quint64 offset, quint64 length) const
{
    const quint64 heapSize = m_fileSize - m_heapOffset;
    return offset <= heapSize && length <= heapSize - offset;
}

// Goes down through the children, so after open() the data of each entry in the TOC lies within
// the heap. The TOC's checksum range is not covered here; heapBytes() checks it when it is read.
bool XarReader::checkRanges(const QList<XarEntry> &entries, ZUNOError *error) const
{
    for (const XarEntry &entry : entries) {
        if (entry.data && !inHeap(entry.data->offset, entry.data->length))
            return damaged(error, QStringLiteral("data of %1 lies outside the heap").arg(entry.path));
        if (!checkRanges(entry.children, error))
            return false;
    }
    return true;
}

// Lists the tree with each parent before its children. The pointers lead into m_toc, so they go
// stale with the next open() or the end of the reader.
QList<const XarEntry *> XarReader::allEntries() const
{
    QList<const XarEntry *> all;
    // A std::function rather than a plain lambda, because it has to call itself by name.
    const std::function<void(const QList<XarEntry> &)> collect = [&](const QList<XarEntry> &entries) {
        for (const XarEntry &entry : entries) {
            all.append(&entry);
            collect(entry.children);
        }
    };
    collect(m_toc.files);
    return all;
}

QByteArray XarReader::heapBytes(quint64 offset, quint64 length, ZUNOError *error) const
{
    if (!m_file || !inHeap(offset, length)) {
        damaged(error, QStringLiteral("heap range %1+%2 lies outside the heap").arg(offset).arg(length));
        return QByteArray();
    }
    // Offsets count from the heap's start: with a 28-byte header and a 972-byte TOC, heap offset
    // 20 is byte 1020 of the file.
    m_file->seek(qint64(m_heapOffset + offset));
    return m_file->read(qint64(length));
}

// Hashes the compressed TOC and compares it with the digest stored in the heap. The header and the
// TOC must both name SHA-1; otherwise the answer is unsupported, not a mismatch.
bool XarReader::verifyTocDigest(ZUNOError *error) const
{
    const XarHeapRange &range = m_toc.checksum;
    if (m_header.checksumAlgorithm != kXarChecksumSha1 ||
        range.style.compare(QLatin1String("sha1"), Qt::CaseInsensitive) != 0)
        return formatError(error, PackageFormatUnsupported,
                           m_path + QStringLiteral(": unsupported table of contents checksum"));
    // Checked before the read, since the TOC's own figure would otherwise decide how much is
    // loaded into memory.
    if (range.size != kSha1Size)
        return damaged(error, QStringLiteral("table of contents checksum of %1 bytes").arg(range.size));
    const QByteArray stored = heapBytes(range.offset, range.size, error);
    if (stored.isNull())
        return false;
    if (stored != QCryptographicHash::hash(m_compressedToc, QCryptographicHash::Sha1))
        return formatError(error, PackageFormatChecksumError, m_path + QStringLiteral(": checksum mismatch"));
    return true;
}

bool XarReader::readRaw(const XarEntry &entry, const ByteSink &sink, ZUNOError *error) const
{
    if (!entry.data)
        return true;
    // The entry is the caller's and need not be one that open() checked, so its range is tested
    // again.
    if (!m_file || !inHeap(entry.data->offset, entry.data->length))
        return damaged(error, QStringLiteral("data of %1 lies outside the heap").arg(entry.path));
    m_file->seek(qint64(m_heapOffset + entry.data->offset));
    QByteArray buffer(kXarReadChunkSize, Qt::Uninitialized);
    // With full reads, 600,000 stored bytes reach the sink as 262,144, 262,144 and 75,712.
    for (quint64 remaining = entry.data->length; remaining > 0;) {
        const qint64 got = m_file->read(buffer.data(), qint64(qMin<quint64>(remaining, kXarReadChunkSize)));
        if (got <= 0)
            return damaged(error, QStringLiteral("data of %1 cannot be read").arg(entry.path));
        // A sink that stops the reading gives its own reason.
        if (!sink(buffer.constData(), got))
            return false;
        remaining -= quint64(got);
    }
    return true;
}

// Reads the stored bytes once, showing each piece to storedTap before the decoder, whose output
// goes to sink. That lets verifyEntry() hash both forms in a single pass. An entry without data
// succeeds and calls neither.
bool XarReader::decode(const XarEntry &entry, const ByteSink &storedTap, const ByteSink &sink,
                       ZUNOError *error) const
{
    if (!entry.data)
        return true;
    DataDecoder decoder(*entry.data, sink);
    if (!decoder.supported())
        return formatError(
            error, PackageFormatUnsupported,
            QStringLiteral("%1: %2: unsupported encoding %3").arg(m_path, entry.path, entry.data->encoding));
    // Held apart from *error to tell a failed read, which brings its own message, from a failure
    // whose reason lies in the decoder.
    ZUNOError readError;
    const bool read = readRaw(
        entry,
        [&](const char *bytes, qsizetype size) {
            return storedTap(bytes, size) && decoder.feed(bytes, size);
        },
        &readError);
    if (read && decoder.finish())
        return true;
    if (!readError.isNull()) {
        setError(error, readError);
        return false;
    }
    return damaged(error, entry.path + QStringLiteral(": ") + decoder.reason());
}

// Decodes with a tap that accepts everything. The size is checked but the checksums are not;
// verifyEntry() and dataStream() compare those.
bool XarReader::readData(const XarEntry &entry, const ByteSink &sink, ZUNOError *error) const
{
    return decode(
        entry, [](const char *, qsizetype) { return true; }, sink, error);
}

bool XarReader::verifyEntry(const XarEntry &entry, ZUNOError *error) const
{
    if (!entry.data)
        return true;
    // Has to come first, since a Checksum of unknown style would count as a match.
    if (!checksumsKnown(m_path, entry, error))
        return false;
    Checksum archived(entry.data->archivedChecksumStyle, entry.data->archivedChecksum);
    Checksum extracted(entry.data->extractedChecksumStyle, entry.data->extractedChecksum);
    const bool decoded = decode(
        entry, [&](const char *bytes, qsizetype size) { return archived.add(bytes, size); },
        [&](const char *bytes, qsizetype size) { return extracted.add(bytes, size); }, error);
    if (!decoded)
        return false;
    // Compared only after decoding succeeded, so a broken stream is reported as malformed and not
    // as a checksum mismatch.
    if (!archived.matches())
        return formatError(error, PackageFormatChecksumError,
                           QStringLiteral("%1: %2: archived checksum mismatch").arg(m_path, entry.path));
    if (!extracted.matches())
        return formatError(error, PackageFormatChecksumError,
                           QStringLiteral("%1: %2: extracted checksum mismatch").arg(m_path, entry.path));
    return true;
}

// The TOC comes first because the checksums compared afterwards are read from it. The first
// failure ends the run.
bool XarReader::verify(ZUNOError *error) const
{
    if (!verifyTocDigest(error))
        return false;
    for (const XarEntry *entry : allEntries()) {
        if (!verifyEntry(*entry, error))
            return false;
    }
    return true;
}

// Checks the encoding and checksum styles but reads no data, so damage shows only as the stream is
// read. Null with the error when either is unsupported.
std::unique_ptr<XarDataStream> XarReader::dataStream(const XarEntry &entry, ZUNOError *error) const
{
    // An entry without data gets zero length and size and no checksums, so its stream ends at the
    // first read.
    const XarData data = entry.data.value_or(XarData{});
    if (!isKnownEncoding(data.encoding)) {
        formatError(error, PackageFormatUnsupported,
                    QStringLiteral("%1: %2: unsupported encoding %3").arg(m_path, entry.path, data.encoding));
        return nullptr;
    }
    if (!checksumsKnown(m_path, entry, error))
        return nullptr;
    auto state = std::make_unique<XarDataStream::State>(m_path + QStringLiteral(": ") + entry.path,
                                                        m_file.get(), m_heapOffset + data.offset, data);
    return std::unique_ptr<XarDataStream>(new XarDataStream(std::move(state)));
}

// An entry without data gives an array that is empty but not null, so test isNull() for failure,
// not isEmpty().
QByteArray XarReader::rawData(const XarEntry &entry, ZUNOError *error) const
{
    return collected([&](const ByteSink &sink) { return readRaw(entry, sink, error); });
}

// Holds the whole decoded file in memory and drops what it has collected if decoding fails or the
// size is wrong. Use readData() or dataStream() to take a large entry in pieces.
QByteArray XarReader::data(const XarEntry &entry, ZUNOError *error) const
{
    return collected([&](const ByteSink &sink) { return readData(entry, sink, error); });
}

} // namespace zuno::packaging
