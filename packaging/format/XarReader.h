#pragma once
// Reads a xar archive: the header, the table of contents (TOC) as a tree of entries with
// every field and the signature element, and the bytes of each entry. Lengths and offsets
// are taken as hostile: the TOC may be at most 64 MiB compressed and uncompressed, every
// file's data must lie inside the heap, and no decompression gives more than the size the
// TOC states. A damaged archive gives an error with the reason.

#include "packaging/format/PackageFormatError.h"
#include "packaging/format/XarEntry.h"
#include "packaging/format/ZlibStream.h"
#include "platform/ZUNOError.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <memory>

namespace zuno::packaging {

// An entry's decoded bytes read piece by piece, for data too large to hold in memory: stored
// bytes straight from the archive, "gzip" and "bzip2" decoded a few kilobytes of input at a
// time, never more output at once than the caller's buffer takes. The stated size is checked
// as the bytes come, and the size and the entry's checksums at their end. Made by XarReader::dataStream; it
// reads through the reader, which must outlive it.
class XarDataStream {
public:
    ~XarDataStream();
    XarDataStream(const XarDataStream &) = delete;
    XarDataStream &operator=(const XarDataStream &) = delete;

    // Up to max bytes (max > 0) into buffer; 0 at the end of complete data; -1 with the error
    // when the data is damaged, of another size than stated, fails a checksum, or cannot be
    // read.
    qint64 read(char *buffer, qint64 max, ZUNOError *error = nullptr);

private:
    friend class XarReader;
    struct State;
    explicit XarDataStream(std::unique_ptr<State> state);
    qint64 fail(ZUNOError *error, PackageFormatErrorCode code, const QString &reason);
    qint64 finish(ZUNOError *error);
    // Up to max stored bytes into into, counted into the archived checksum.
    qint64 readStored(char *into, qint64 max, ZUNOError *error);

    std::unique_ptr<State> d;
};

struct XarHeader {
    quint32 magic = 0;
    quint16 headerSize = 0;
    quint16 version = 0;
    quint64 tocLengthCompressed = 0;
    quint64 tocLengthUncompressed = 0;
    quint32 checksumAlgorithm = 0; // 1 = SHA-1
};

class XarReader {
public:
    static constexpr quint64 kMaxTocLength = 64ull * 1024 * 1024;

    XarReader();
    ~XarReader();
    XarReader(const XarReader &) = delete;
    XarReader &operator=(const XarReader &) = delete;

    // Reads the header and the TOC and checks every data range against the file.
    bool open(const QString &path, ZUNOError *error = nullptr);

    const XarHeader &header() const { return m_header; }
    const XarToc &toc() const { return m_toc; }
    // The top-level entries; their children nest below them.
    const QList<XarEntry> &entries() const { return m_toc.files; }
    // Every entry, depth first in the TOC's order.
    QList<const XarEntry *> allEntries() const;
    // The TOC as stored (zlib-compressed), the bytes its checksum covers.
    QByteArray compressedToc() const { return m_compressedToc; }
    // Where the heap starts in the file.
    quint64 heapOffset() const { return m_heapOffset; }

    // The TOC checksum in the heap against the SHA-1 of the compressed TOC.
    bool verifyTocDigest(ZUNOError *error = nullptr) const;
    // The archived checksum of an entry's stored bytes and the extracted one of its
    // decoded bytes (entries without data have none to check).
    bool verifyEntry(const XarEntry &entry, ZUNOError *error = nullptr) const;
    // The TOC digest and every entry.
    bool verify(ZUNOError *error = nullptr) const;

    // length bytes of the heap from offset (a signature, the TOC checksum).
    QByteArray heapBytes(quint64 offset, quint64 length, ZUNOError *error = nullptr) const;
    // An entry's bytes as stored, handed to sink chunk by chunk. When sink answers false the
    // reading stops and answers false without an error: the sink knows why it stopped.
    bool readRaw(const XarEntry &entry, const ByteSink &sink, ZUNOError *error = nullptr) const;
    // An entry's bytes decoded ("gzip" inflated, "none" as stored), chunk by chunk.
    bool readData(const XarEntry &entry, const ByteSink &sink, ZUNOError *error = nullptr) const;
    // The entry's decoded bytes as a stream (an entry without data gives none); nullptr with
    // the error for an encoding other than "gzip" and "none" or a checksum style not known.
    std::unique_ptr<XarDataStream> dataStream(const XarEntry &entry, ZUNOError *error = nullptr) const;
    QByteArray rawData(const XarEntry &entry, ZUNOError *error = nullptr) const;
    QByteArray data(const XarEntry &entry, ZUNOError *error = nullptr) const;

private:
    bool readHeader(ZUNOError *error);
    bool readToc(ZUNOError *error);
    bool checkRanges(const QList<XarEntry> &entries, ZUNOError *error) const;
    bool inHeap(quint64 offset, quint64 length) const;
    // Reads an entry's stored bytes through storedTap and its decoded bytes into sink.
    bool decode(const XarEntry &entry, const ByteSink &storedTap, const ByteSink &sink,
                ZUNOError *error) const;
    bool damaged(ZUNOError *error, const QString &reason) const;

    QString m_path;
    std::unique_ptr<QFile> m_file;
    quint64 m_fileSize = 0;
    XarHeader m_header;
    QByteArray m_compressedToc;
    quint64 m_heapOffset = 0;
    XarToc m_toc;
};

} // namespace zuno::packaging
