#pragma once
// The layout of a bill of materials that BomWriter writes and BomReader reads, from the
// public descriptions of the format. All integers are big-endian.
//
// Store header (padded to 512 bytes): "BOMStore", version 1, the number of non-null
// blocks, the offset and length of the block table, the offset and length of the
// variables. Block table: a count, then (address, length) per block, index 0 the null
// block; then a free list (a count and address/length pairs). Variables: a count, then per
// variable its block index, the length of its name (one byte) and the name.
// A tree block: "tree", version 1, the block of its root node, the node block size, the
// number of paths, one zero byte. A node: is-leaf (u16), count (u16), forward and
// backward leaf (u32 each), then count x (value block, key block).

#include <QtGlobal>

namespace zuno::packaging::BomFormat {

inline constexpr char kMagic[] = "BOMStore";
inline constexpr quint32 kHeaderSize = 512;
inline constexpr quint32 kTreeBlockSize = 4096;
// The tree that "VIndex" points to is an empty one with small nodes.
inline constexpr quint32 kVIndexBlockSize = 128;
inline constexpr quint32 kTreeHeaderSize = 21;
inline constexpr quint32 kNodeHeaderSize = 12;
inline constexpr quint32 kNodeEntrySize = 8;
// Metadata before the link name: type, 1, architecture, mode, uid, gid, mtime, size, 1,
// checksum, link name length.
inline constexpr quint32 kPathInfoSize = 31;
inline constexpr quint16 kArchitecture = 3;

// The kinds of item in a "Paths" entry.
enum ItemType : quint8 { File = 1, Folder = 2, Link = 3, Device = 4 };

inline constexpr quint32 entriesPerNode(quint32 blockSize)
{
    return (blockSize - kNodeHeaderSize) / kNodeEntrySize;
}

} // namespace zuno::packaging::BomFormat
