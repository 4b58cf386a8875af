#pragma once
// The contents of a xar archive's table of contents (TOC): its file elements with every
// field, the TOC checksum and the signature. XarWriter fills these, XarReader reads them.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace zuno::packaging {

inline const QString XarEncodingGzip = QStringLiteral("application/x-gzip");
inline const QString XarEncodingBzip2 = QStringLiteral("application/x-bzip2");
inline const QString XarEncodingNone = QStringLiteral("application/octet-stream");

// Where a file's bytes lie in the heap and how they are stored.
struct XarData {
    quint64 length = 0; // bytes stored in the heap
    quint64 offset = 0; // into the heap
    quint64 size = 0;   // bytes of the file itself
    QString encoding;   // XarEncodingGzip (a zlib stream), XarEncodingBzip2 (read only) or XarEncodingNone
    QString archivedChecksumStyle;
    QString archivedChecksum; // of the stored bytes, lower-case hex
    QString extractedChecksumStyle;
    QString extractedChecksum; // of the file's bytes
};

struct XarEntry {
    quint64 id = 0;
    QString name;
    QString path;       // the names from the top down, joined by "/" (set by the reader)
    QString type;       // "file", "directory", "symlink" (other values as read)
    QString linkType;   // a symlink's "file", "directory" or "broken"
    QString linkTarget; // a symlink's target
    quint32 mode = 0;   // permission bits
    quint32 uid = 0;
    quint32 gid = 0;
    QString user;
    QString group;
    QString atime; // "YYYY-MM-DDThh:mm:ssZ"
    QString mtime;
    QString ctime;
    quint64 inode = 0;
    quint64 deviceno = 0;
    std::optional<XarData> data; // files only
    QList<XarEntry> children;
};

// A range of the heap named by the TOC.
struct XarHeapRange {
    QString style;
    quint64 offset = 0;
    quint64 size = 0;
};

struct XarSignature {
    XarHeapRange range;             // style "RSA"; the signature bytes in the heap
    QList<QByteArray> certificates; // DER, the signer first
};

// The header's checksum algorithm for the TOC digest: SHA-1, the only one we write or accept.
constexpr quint32 kXarChecksumSha1 = 1;

struct XarToc {
    QString creationTime;  // "YYYY-MM-DDThh:mm:ss", UTC
    XarHeapRange checksum; // the digest of the compressed TOC
    std::optional<XarSignature> signature;
    QList<XarEntry> files;
};

} // namespace zuno::packaging
