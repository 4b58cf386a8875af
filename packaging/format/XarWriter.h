#pragma once
// Writes a xar archive as flat packages need it: entries are added one at a time from
// files, folders and symbolic links on disk, each under a parent entry or at the top,
// with the compression chosen before it; close() writes the archive.
//
// The file: a 28-byte big-endian header ("xar!", header size, version 1, the compressed
// and uncompressed lengths of the table of contents, checksum algorithm 1 = SHA-1); the
// table of contents (TOC), XML compressed with zlib; the heap: the SHA-1 of the compressed
// TOC, the signature when there is one, then the file data in the order of addition.
// File data is spooled to a temporary file beside the target while entries are added;
// close() writes the archive through platform/OutputFile.h (a replacement, mode 0644, that
// has no name until it is whole on the disk) and renames it over the target, so that a reader
// never sees half an archive and a failure leaves the target as it was.

#include "packaging/format/XarEntry.h"
#include "platform/ZUNOError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace zuno::packaging {

class XarReader;

// An entry added to the writer. The default one stands for "none", or for the top level
// when passed as a parent.
struct XarHandle {
    quint64 id = 0;
    explicit operator bool() const { return id != 0; }
};

class XarWriter {
public:
    // Answers exactly signatureSize bytes for the 20-byte SHA-1 of the compressed TOC, or
    // an empty array when it cannot sign.
    using Signer = std::function<QByteArray(const QByteArray &tocDigest)>;

    XarWriter();
    // Without close() nothing is written; the spooled data is removed.
    ~XarWriter();
    XarWriter(const XarWriter &) = delete;
    XarWriter &operator=(const XarWriter &) = delete;

    // Starts an archive that close() writes at path. Fails when the folder of path cannot
    // take the spool file.
    bool open(const QString &path, ZUNOError *error = nullptr);

    // The option "compression", "gzip" (the default) or "none", for the entries added after
    // it. Other options and values are refused.
    bool setOption(const QString &key, const QString &value, ZUNOError *error = nullptr);

    // Adds one item (file, folder or symbolic link; a folder without its contents) named
    // name under parent, or at the top for XarHandle(). Answers the new entry, or none with
    // the reason in error; a failed addition leaves the archive as it was.
    XarHandle addFromPath(XarHandle parent, const QString &name, const QString &path,
                          ZUNOError *error = nullptr);

    // Adds a copy of an entry read from another archive, its stored bytes copied as they
    // are (no decompression, the same checksums); its children are not copied.
    XarHandle addCopy(XarHandle parent, const XarReader &reader, const XarEntry &source,
                      ZUNOError *error = nullptr);

    // Reserves size bytes of the heap for a signature of style (such as "RSA") with the
    // certificate chain (DER, the signer first); close() asks signer to fill them.
    void setSignature(const QString &style, qint64 size, const QList<QByteArray> &certificates,
                      Signer signer);

    // Writes the archive. false when it cannot be written or the signer fails; the target
    // is then left as it was.
    bool close(ZUNOError *error = nullptr);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zuno::packaging
