// Stand-in for the system's fdisk, as far as the disk tools read it: "-d <disk>" dumps the
// MBR partition table of a disk device or disk image file, one row per slot:
// "start,size,0xID,flag,begcyl,beghead,begsect,endcyl,endhead,endsect" (decimal numbers, the
// type as two upper-case hex digits, flag "*" for the bootable slot, else "-"). Only sector 0
// is read; without the 0x55AA signature it says "fdisk: <path>: no MBR found", status 1.

#include "standins/StandInMessages.h"

#include <QFile>
#include <QtEndian>
#include <cstdio>

using namespace zuno::platform::standin;

namespace {

const char *const kUsage = "fdisk -d <disk device | image file>";
constexpr int SectorSize = 512;
constexpr int TableOffset = 446;
constexpr int SlotSize = 16;

struct Chs {
    uint cylinder, head, sector;
};

// Head, then sector in the low six bits with the cylinder's top two bits above, then the
// cylinder's low byte.
Chs chsAt(const uchar *bytes)
{
    return {uint(bytes[2]) | (uint(bytes[1] & 0xC0) << 2), bytes[0], uint(bytes[1] & 0x3F)};
}

QByteArray row(const uchar *slot)
{
    const Chs begin = chsAt(slot + 1);
    const Chs end = chsAt(slot + 5);
    return QByteArray::number(qFromLittleEndian<quint32>(slot + 8)) + ',' +
           QByteArray::number(qFromLittleEndian<quint32>(slot + 12)) + ",0x" +
           QByteArray::number(slot[4], 16).rightJustified(2, '0').toUpper() + ',' +
           (slot[0] & 0x80 ? '*' : '-') + ',' + QByteArray::number(begin.cylinder) + ',' +
           QByteArray::number(begin.head) + ',' + QByteArray::number(begin.sector) + ',' +
           QByteArray::number(end.cylinder) + ',' + QByteArray::number(end.head) + ',' +
           QByteArray::number(end.sector);
}

} // namespace

int main(int argc, char **argv)
{
    const QStringList args = arguments(argc, argv);
    if (args.size() != 2 || args[0] != QLatin1String("-d"))
        return usage(kUsage);
    QFile disk(args[1]);
    if (!disk.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return fail("fdisk", args[1] + QStringLiteral(": ") + disk.errorString());
    const QByteArray sector = disk.read(SectorSize);
    if (sector.size() != SectorSize || uchar(sector[510]) != 0x55 || uchar(sector[511]) != 0xAA)
        return fail("fdisk", args[1] + QStringLiteral(": no MBR found"));
    const auto *table = reinterpret_cast<const uchar *>(sector.constData()) + TableOffset;
    for (int slot = 0; slot < 4; ++slot)
        std::printf("%s\n", row(table + slot * SlotSize).constData());
    return 0;
}
