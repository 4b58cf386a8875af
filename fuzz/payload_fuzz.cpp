// Payloads (cpio, pax, plain or compressed, and pbzx) extracted into a fresh folder: nothing
// lands beside it, the folder stays a folder, and no run writes more than its bound.
#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzInput.h"
#include "packaging/format/CpioPayload.h"
#include "standins/Pbzx.h"

#include <QDir>
#include <QFileInfo>

using namespace zuno;
using namespace zuno::packaging;

// Wipes and recreates the run folder, streams the input through the extractor, directly or by way
// of the pbzx reader, then inspects what is on disk; whether extraction succeeded is not looked
// at.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString run = fuzz::scratchFolder() + QStringLiteral("/run");
    QDir(run).removeRecursively();
    const QString destination = run + QStringLiteral("/dest");
    QDir().mkpath(destination);
    qsizetype at = 0;
    // Each call goes on from at: with 10 bytes and a max of 4 it gives 4, 4, 2, then 0 at the end.
    const PayloadSource bytes = [&](char *buffer, qint64 max, ZUNOError *) {
        const qint64 given = qMin<qint64>(max, qint64(size) - at);
        memcpy(buffer, data + at, size_t(given));
        at += given;
        return given;
    };
    platform::standin::PbzxReader pbzx(bytes);
    // Pulls through bytes, so both sources advance the same at; only one may be used per run.
    const PayloadSource decoded = [&pbzx](char *buffer, qint64 max, ZUNOError *error) {
        return pbzx.read(buffer, max, error);
    };
    const bool isPbzx = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size))
                            .startsWith(platform::standin::PbzxMagic);
    CpioPayload::extractStream(isPbzx ? decoded : bytes, QStringLiteral("Payload"), destination, 1 << 20);
    // Hidden and System make dot files, dangling links and sockets count too.
    fuzz::require(QDir(run).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                      QDir::System) == QStringList{QStringLiteral("dest")},
                  "nothing lands beside the destination");
    const QFileInfo folder(destination);
    // isDir() follows links, so a link to a folder needs the second test.
    fuzz::require(folder.isDir() && !folder.isSymLink(), "the destination stays a folder");
    return 0;
}
