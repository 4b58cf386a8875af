#pragma once
// A package payload: a folder written as a cpio archive (the portable "odc" format),
// compressed with gzip, and read back or extracted. Writing records every item with its
// owner, mode and modification time as on disk: "." first, then "./" + the relative path,
// a folder before its contents and the names of each level in byte order. Reading takes
// cpio (odc, newc) and pax/tar archives, plain or compressed with gzip, bzip2 or xz.

#include "packaging/format/PayloadSource.h"
#include "platform/ZUNOError.h"

#include <QString>
#include <QStringList>

namespace zuno::packaging {

class CpioPayload {
public:
    CpioPayload() = delete;

    // Writes the folder to payloadPath, through gzip at level 6 when compressed. A file with
    // several links is stored once, its other names as links to it; symbolic links are
    // stored as links. false with the error when the folder cannot be read or the file
    // cannot be written ("<payloadPath>: <reason>"). The payload replaces what is at
    // payloadPath only once it is whole on the disk (ArchiveFileOutput), else leaves it as it
    // was.
    static bool write(const QString &folder, const QString &payloadPath, bool compressed = true,
                      ZUNOError *error = nullptr);

    // The names of the archive's entries in their order.
    static QStringList list(const QString &payloadPath, ZUNOError *error = nullptr);

    // Restores the archive into destination, made when missing: contents, modes, times and
    // links (owners too when the process is root). An entry that would land outside the
    // destination ends the run with an error that names it.
    static bool extract(const QString &payloadPath, const QString &destination, ZUNOError *error = nullptr);
    // The same for an archive in memory; name names it in errors.
    static bool extractData(const QByteArray &payload, const QString &name, const QString &destination,
                            ZUNOError *error = nullptr);
    // The same for an archive read from source as it is needed (nothing of it is held whole),
    // writing at most byteLimit bytes of file data.
    static bool extractStream(const PayloadSource &source, const QString &name, const QString &destination,
                              quint64 byteLimit, ZUNOError *error = nullptr);
};

} // namespace zuno::packaging
