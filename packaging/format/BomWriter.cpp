/*
 * Builds a bill of materials in memory as numbered blocks, then writes it out in one piece. The
 * folder walk adds three blocks for each item it records (metadata, value and key), and the
 * numbers of the last two become a leaf entry of the "Paths" tree. Blocks refer to one another by
 * number alone, so a block has to be added before another can name it; file offsets are settled
 * only in assemble(). BomWriter::write() runs the walk first, since the item count and the tree
 * depend on it, and opens the output file last.
 */
#include "packaging/format/BomWriter.h"
#include "packaging/format/BigEndian.h"
#include "packaging/format/BomFormat.h"
#include "packaging/format/FolderWalk.h"
#include "packaging/format/PackageFormatError.h"
#include "packaging/format/PosixCksum.h"
#include "platform/ItemStatus.h"
#include "platform/OutputFile.h"

#include <QFile>
#include <QHash>
#include <QList>

namespace zuno::packaging {

namespace BE = BigEndian;
using namespace BomFormat;

namespace {

// The blocks of the store, numbered from 1 (0 is the null block).
class BlockStore {
public:
    // The number is the list's size after the append, so the first block gets 1 and 0 stays free
    // to mean "no block".
    quint32 add(const QByteArray &bytes)
    {
        m_blocks.append(bytes);
        return quint32(m_blocks.size());
    }

    // index must be a number that add() returned, never 0. The new bytes may differ in length from
    // the old, because no offset is fixed before assemble().
    void replace(quint32 index, const QByteArray &bytes) { m_blocks[index - 1] = bytes; }

    // Lays the file out as header, blocks, variables, block table. The header is reserved as zeros
    // and filled in at the end, when the offsets and lengths it holds are known. Offsets count
    // from the start of the file, so the blocks must be appended after the reserved header.
    QByteArray assemble(const QList<QPair<QByteArray, quint32>> &variables) const
    {
        QByteArray file(kHeaderSize, '\0');
        QByteArray table;
        // The table counts the null block and the header's count at offset 12 does not: three
        // blocks give 4 here and 3 there. The table then takes 4 + 4 * 8 bytes, plus 20 for the
        // free list, 56 in all.
        BE::append<quint32>(table, quint32(m_blocks.size() + 1));
        BE::append<quint64>(table, 0); // the null block
        for (const QByteArray &block : m_blocks) {
            BE::append<quint32>(table, quint32(file.size()));
            BE::append<quint32>(table, quint32(block.size()));
            file += block;
        }
        // An empty free list of two null entries.
        BE::append<quint32>(table, 2);
        table += QByteArray(16, '\0');
        QByteArray vars;
        BE::append<quint32>(vars, quint32(variables.size()));
        for (const auto &[name, index] : variables) {
            BE::append<quint32>(vars, index);
            // The name's length is a single byte, so a variable name can have at most 255 bytes;
            // no terminator follows it.
            vars += char(name.size());
            vars += name;
        }
        const quint32 varsOffset = quint32(file.size());
        file += vars;
        const quint32 tableOffset = quint32(file.size());
        file += table;
        file.replace(0, 8, QByteArrayView(kMagic, 8));
        BE::put<quint32>(file, 8, 1);
        BE::put<quint32>(file, 12, quint32(m_blocks.size()));
        BE::put<quint32>(file, 16, tableOffset);
        BE::put<quint32>(file, 20, quint32(table.size()));
        BE::put<quint32>(file, 24, varsOffset);
        BE::put<quint32>(file, 28, quint32(vars.size()));
        return file;
    }

private:
    QList<QByteArray> m_blocks;
};

struct TreeEntry {
    quint32 value;
    quint32 key;
};

// A node is 12 bytes of header and 8 bytes for each entry, padded with zeros to blockSize. The
// caller must keep entries within entriesPerNode(blockSize), as the resize would cut off whatever
// goes beyond. Neighbours of 0 mean there is none on that side.
QByteArray node(bool isLeaf, const QList<TreeEntry> &entries, quint32 forward, quint32 backward,
                quint32 blockSize)
{
    QByteArray bytes;
    BE::append<quint16>(bytes, isLeaf ? 1 : 0);
    BE::append<quint16>(bytes, quint16(entries.size()));
    BE::append<quint32>(bytes, forward);
    BE::append<quint32>(bytes, backward);
    for (const TreeEntry &entry : entries) {
        BE::append<quint32>(bytes, entry.value);
        BE::append<quint32>(bytes, entry.key);
    }
    bytes.resize(blockSize, '\0');
    return bytes;
}

// rootNode is a block number, and pathCount counts the leaf entries of the whole tree, not its
// nodes. The header is 21 bytes long and is not padded to blockSize.
QByteArray treeHeader(quint32 rootNode, quint32 blockSize, quint32 pathCount)
{
    QByteArray bytes("tree");
    BE::append<quint32>(bytes, 1);
    BE::append<quint32>(bytes, rootNode);
    BE::append<quint32>(bytes, blockSize);
    BE::append<quint32>(bytes, pathCount);
    bytes += '\0';
    return bytes;
}

// Leaves of up to a node's capacity, chained forward and backward; above them one level of
// branch nodes after another until a single root remains. A branch entry points to a
// child node and carries the key of the last entry below it.
quint32 addTree(BlockStore &store, const QList<TreeEntry> &entries, quint32 blockSize)
{
    const qsizetype capacity = entriesPerNode(blockSize);
    QList<QList<TreeEntry>> leaves;
    for (qsizetype i = 0; i < entries.size(); i += capacity)
        leaves.append(entries.mid(i, capacity));
    // An empty tree still needs a root for its header to name, so it gets one leaf without
    // entries.
    if (leaves.isEmpty())
        leaves.append(QList<TreeEntry>());
    // Leaf blocks are numbered in a row, so each knows its neighbours before it is written.
    const quint32 firstLeaf = store.add({});
    QList<TreeEntry> level;
    for (qsizetype i = 0; i < leaves.size(); ++i) {
        const quint32 index = i == 0 ? firstLeaf : store.add({});
        // The key is the block number of the leaf's last key, which a parent entry repeats. An
        // empty leaf has no last key and takes 0, the null block.
        level.append({index, leaves[i].isEmpty() ? 0 : leaves[i].constLast().key});
    }
    for (qsizetype i = 0; i < leaves.size(); ++i) {
        const quint32 forward = i + 1 < leaves.size() ? level[i + 1].value : 0;
        const quint32 backward = i > 0 ? level[i - 1].value : 0;
        store.replace(level[i].value, node(true, leaves[i], forward, backward, blockSize));
    }
    // Each pass groups up to capacity nodes under one parent. With a capacity of 3, ten entries
    // make four leaves, then two branch nodes, then one root. The capacity must be at least 2, or
    // a pass would not shorten the level and the loop would not end. A single leaf skips the loop
    // and is the root itself.
    while (level.size() > 1) {
        QList<TreeEntry> parents;
        for (qsizetype i = 0; i < level.size(); i += capacity) {
            const QList<TreeEntry> children = level.mid(i, capacity);
            parents.append({store.add(node(false, children, 0, 0, blockSize)), children.constLast().key});
        }
        level = parents;
    }
    return store.add(treeHeader(level.constFirst().value, blockSize, quint32(entries.size())));
}

// Reads the file in pieces of 256 KiB, so its size does not matter for memory. checksum is set
// only on success; a read that fails midway gives an error instead of the sum of a part.
bool fileChecksum(const QByteArray &path, quint32 *checksum, ZUNOError *error)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        return formatError(error, PackageFormatFileError,
                           file.fileName() + QStringLiteral(": ") + file.errorString());
    PosixCksum cksum;
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    qint64 got = 0;
    while ((got = file.read(buffer.data(), buffer.size())) > 0)
        cksum.update(buffer.constData(), got);
    if (got < 0)
        return formatError(error, PackageFormatFileError,
                           file.fileName() + QStringLiteral(": ") + file.errorString());
    *checksum = cksum.value();
    return true;
}

// File is what remains after the other kinds. addPaths() drops items such as sockets and pipes
// beforehand, so here it stands for a regular file.
ItemType itemType(const platform::ItemStatus &status)
{
    if (status.isDirectory())
        return Folder;
    if (status.isSymbolicLink())
        return Link;
    if (status.isCharacterDevice() || status.isBlockDevice())
        return Device;
    return File;
}

// The metadata block of one item.
bool pathInfo(const FolderItem &item, QByteArray *info, ZUNOError *error)
{
    // Appends to info, which the caller passes empty. The fixed part is 31 bytes, and a link's
    // target follows it.
    const platform::ItemStatus &status = item.status;
    const ItemType type = itemType(status);
    quint32 checksum = 0;
    QByteArray linkName;
    if (type == File && !fileChecksum(item.path, &checksum, error))
        return false;
    if (type == Link) {
        if (!readLinkTarget(item.path, &linkName, error))
            return false;
        PosixCksum cksum;
        cksum.update(linkName);
        checksum = cksum.value();
        // The terminator is added after the checksum is taken, so it counts in the stored length
        // but not in the sum: the target "a/b" is summed over 3 bytes and stored with length 4.
        // For other kinds the length is 0.
        linkName += '\0';
    }
    if (type == Device)
        checksum = quint32(status.specialDevice);
    *info += char(type);
    *info += char(1);
    BE::append<quint16>(*info, kArchitecture);
    BE::append<quint16>(*info, quint16(status.mode));
    BE::append<quint32>(*info, status.owner);
    BE::append<quint32>(*info, status.group);
    BE::append<quint32>(*info, quint32(status.modificationTime.seconds));
    BE::append<quint32>(*info, type == File ? quint32(status.size) : 0);
    *info += char(1);
    BE::append<quint32>(*info, checksum);
    BE::append<quint32>(*info, quint32(linkName.size()));
    *info += linkName;
    return true;
}

// "./a/b" gives "./a", and "./a" gives ".", the keys under which addPaths() stores its numbers.
// The top itself has no slash and is not passed here.
QByteArray parentOf(const QByteArray &relativePath)
{
    return relativePath.left(relativePath.lastIndexOf('/'));
}

// The "Paths" entries of the folder: the value names the item's number and metadata, the
// key its parent's number and its name.
bool addPaths(BlockStore &store, const QString &folder, QList<TreeEntry> *entries, ZUNOError *error)
{
    // Maps each recorded relative path to its number. A folder must be visited before its
    // contents, because looking up a parent that is not yet in the map would give 0, the parent of
    // the top.
    QHash<QByteArray, quint32> numbers;
    return walkFolder(
        folder,
        [&](const FolderItem &item) {
            const platform::ItemStatus &status = item.status;
            // An item of another kind is passed over without ending the walk and uses up no
            // number.
            if (!status.isRegular() && !status.isDirectory() && !status.isSymbolicLink() &&
                !status.isCharacterDevice() && !status.isBlockDevice())
                return true;
            QByteArray info;
            if (!pathInfo(item, &info, error))
                return false;
            // Numbers start at 1 and follow the walk. If "." is 1 and "./a" is 2, then "./a/b"
            // gets 3, and its key holds 2 followed by "b" and a zero byte.
            const quint32 number = quint32(numbers.size() + 1);
            numbers.insert(item.relativePath, number);
            QByteArray value;
            BE::append<quint32>(value, number);
            BE::append<quint32>(value, store.add(info));
            QByteArray key;
            BE::append<quint32>(key,
                                item.relativePath == "." ? 0 : numbers.value(parentOf(item.relativePath)));
            key += item.name + '\0';
            entries->append({store.add(value), store.add(key)});
            return true;
        },
        error);
}

QByteArray bomInfo(quint32 pathCount)
{
    QByteArray bytes;
    BE::append<quint32>(bytes, 1);
    BE::append<quint32>(bytes, pathCount);
    BE::append<quint32>(bytes, 1);
    bytes += QByteArray(16, '\0'); // cpu type 0 and three zero fields
    return bytes;
}

// tree is the block number of a tree header, so that tree has to be in the store before this block
// is built.
QByteArray vIndex(quint32 tree)
{
    QByteArray bytes;
    BE::append<quint32>(bytes, 1);
    BE::append<quint32>(bytes, tree);
    BE::append<quint32>(bytes, 0);
    bytes += '\0';
    return bytes;
}

} // namespace

bool BomWriter::write(const QString &folder, const QString &bomPath, ZUNOError *error)
{
    // Until the output is opened everything happens in memory, so a walk that fails leaves an
    // existing bill as it was.
    BlockStore store;
    QList<TreeEntry> paths;
    if (!addPaths(store, folder, &paths, error))
        return false;
    const QList<QPair<QByteArray, quint32>> variables = {
        {"BomInfo", store.add(bomInfo(quint32(paths.size())))},
        {"Paths", addTree(store, paths, kTreeBlockSize)},
        {"HLIndex", addTree(store, {}, kTreeBlockSize)},
        {"VIndex", store.add(vIndex(addTree(store, {}, kVIndexBlockSize)))},
        {"Size64", addTree(store, {}, kTreeBlockSize)},
    };
    // The bill replaces what is at its path only once it is whole on the disk.
    platform::OutputFile file;
    // The output class reports into an error of its own, which outputFileError() then passes on to
    // the caller's.
    ZUNOError failure;
    if (!file.open(bomPath, platform::OutputFile::Creation::Replace, 0644, &failure) ||
        !file.write(store.assemble(variables), &failure) || !file.close(&failure))
        return outputFileError(error, failure);
    return true;
}

} // namespace zuno::packaging
