/*
 * Loads a whole bill of materials into memory and turns its "Paths" tree into a flat list of
 * entries with full paths. open() checks the header, then reads the block table, the variables and
 * the paths in that order, because each step looks things up in the one before. Tree nodes and
 * item data are fetched through block(), which checks index, bounds and least length ahead of the
 * unchecked big-endian reads. Leaves give only numbers, parent numbers and single names;
 * resolvePaths() joins these into paths once the whole chain of leaves is read.
 */
#include "packaging/format/BomReader.h"
#include "packaging/format/BigEndian.h"
#include "packaging/format/BomFormat.h"
#include "packaging/format/PackageFormatError.h"

#include <QFile>
#include <QHash>
#include <QSet>

namespace zuno::packaging {

namespace BE = BigEndian;
using namespace BomFormat;

namespace {

// A B-tree deeper than this would describe more paths than any file can hold.
constexpr int kMaxTreeDepth = 32;
// The paths made from a file's names may be this many times its size: each name is in the
// file once, and real trees are a few dozen levels deep with names of some length.
constexpr qsizetype kPathTextPerFileByte = 32;

} // namespace

// An item as a leaf names it: its own number, its parent's number and one name. entry.path stays
// empty until resolvePaths() has the parents.
struct BomReader::PathRecord {
    quint32 number = 0;
    quint32 parent = 0;
    QString name;
    BomEntry entry;
};

bool BomReader::open(const QString &path, ZUNOError *error)
{
    m_path = path;
    // The same reader may open another file: what the last one left must go first, as the steps
    // below append.
    m_blocks.clear();
    m_variableNames.clear();
    m_variableBlocks.clear();
    m_entries.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return formatError(error, PackageFormatFileError, path + QStringLiteral(": ") + file.errorString());
    m_file = file.readAll();
    // 32 bytes reach to the end of the last header field read, the length of the variables at 28.
    if (m_file.size() < 32 || !m_file.startsWith(kMagic))
        return damaged(error, QStringLiteral("not a bill of materials"));
    if (BE::read<quint32>(m_file, 8) != 1)
        return damaged(error, QStringLiteral("unknown version %1").arg(BE::read<quint32>(m_file, 8)));
    return readBlockTable(error) && readVariables(error) && readPaths(error);
}

bool BomReader::range(quint64 offset, quint64 length) const
{
    // Compares with what is left after offset instead of adding: in a 100-byte file, offset 90
    // with length 20 fails as 20 exceeds 10, while offset 100 with length 0 passes.
    return offset <= quint64(m_file.size()) && length <= quint64(m_file.size()) - offset;
}

bool BomReader::damaged(ZUNOError *error, const QString &reason) const
{
    return formatError(error, PackageFormatMalformed, m_path + QStringLiteral(": ") + reason);
}

bool BomReader::readBlockTable(ZUNOError *error)
{
    const quint32 offset = BE::read<quint32>(m_file, 16);
    const quint32 length = BE::read<quint32>(m_file, 20);
    if (length < 4 || !range(offset, length))
        return damaged(error, QStringLiteral("block table outside the file"));
    const quint32 count = BE::read<quint32>(m_file, offset);
    // In 64 bits, since a count of 536870912 times 8 would wrap to 0 in 32 and pass.
    if (quint64(count) * 8 > length - 4)
        return damaged(error, QStringLiteral("block table longer than its space"));
    for (quint32 i = 0; i < count; ++i) {
        const qsizetype at = offset + 4 + qsizetype(i) * 8;
        m_blocks.append({BE::read<quint32>(m_file, at), BE::read<quint32>(m_file, at + 4)});
    }
    return true;
}

bool BomReader::block(quint32 index, quint32 minimum, QByteArray *bytes, ZUNOError *error) const
{
    // A table entry is checked when it is used, not when it is loaded, so entries that nothing
    // names may point anywhere. Callers pass as minimum the bytes they read at fixed offsets.
    if (index == 0 || index >= quint32(m_blocks.size()))
        return damaged(error, QStringLiteral("block index %1 out of range").arg(index));
    const auto [address, length] = m_blocks[index];
    if (!range(address, length))
        return damaged(error, QStringLiteral("block %1 lies outside the file").arg(index));
    if (length < minimum)
        return damaged(error, QStringLiteral("block %1 is too short").arg(index));
    *bytes = m_file.mid(address, length);
    return true;
}

bool BomReader::readVariables(ZUNOError *error)
{
    const quint32 offset = BE::read<quint32>(m_file, 24);
    const quint32 length = BE::read<quint32>(m_file, 28);
    if (length < 4 || !range(offset, length))
        return damaged(error, QStringLiteral("variables outside the file"));
    const QByteArray vars = m_file.mid(offset, length);
    const quint32 count = BE::read<quint32>(vars, 0);
    qsizetype at = 4;
    for (quint32 i = 0; i < count; ++i) {
        // The first test covers the length byte that the second one reads. That byte is taken as
        // unsigned, or a 200-byte name would count as -56 where char is signed. "Paths" takes 5 +
        // 5 bytes, so after a variable at 4 the next is at 14.
        if (at + 5 > vars.size() || at + 5 + quint8(vars[at + 4]) > vars.size())
            return damaged(error, QStringLiteral("variables longer than their space"));
        // The two lists stay in step: readPaths() finds a name's index in one and uses it in the
        // other.
        m_variableBlocks.append(BE::read<quint32>(vars, at));
        m_variableNames.append(QString::fromLatin1(vars.mid(at + 5, quint8(vars[at + 4]))));
        at += 5 + quint8(vars[at + 4]);
    }
    return true;
}

bool BomReader::readPaths(ZUNOError *error)
{
    const qsizetype variable = m_variableNames.indexOf(QStringLiteral("Paths"));
    if (variable < 0)
        return damaged(error, QStringLiteral("no \"Paths\" variable"));
    QByteArray tree;
    if (!block(m_variableBlocks[variable], kTreeHeaderSize, &tree, error))
        return false;
    if (!tree.startsWith("tree"))
        return damaged(error, QStringLiteral("\"Paths\" is no tree"));
    // Down the first branch to the first leaf, then along the chain of leaves.
    QByteArray node;
    quint32 index = BE::read<quint32>(tree, 8);
    for (int depth = 0;; ++depth) {
        // Branches that point back to each other end here too, since the descent keeps no record
        // of the nodes it has seen.
        if (depth > kMaxTreeDepth)
            return damaged(error, QStringLiteral("tree too deep"));
        if (!block(index, kNodeHeaderSize, &node, error))
            return false;
        if (BE::read<quint16>(node, 0) != 0)
            break;
        // block() assured only the 12-byte node header; the first entry needs 8 more.
        if (BE::read<quint16>(node, 2) == 0 || node.size() < kNodeHeaderSize + kNodeEntrySize)
            return damaged(error, QStringLiteral("empty branch node"));
        index = BE::read<quint32>(node, kNodeHeaderSize);
    }
    QList<PathRecord> records;
    QSet<quint32> visited;
    QSet<quint32> used;
    while (index != 0) {
        // A leaf with items would be caught by its blocks being used again; an empty leaf that
        // links to itself is stopped only here.
        if (visited.contains(index))
            return damaged(error, QStringLiteral("leaves form a loop"));
        visited.insert(index);
        if (!block(index, kNodeHeaderSize, &node, error) || !readLeaf(node, &records, &used, error))
            return false;
        index = BE::read<quint32>(node, 4);
    }
    return resolvePaths(records, error);
}

bool BomReader::readLeaf(const QByteArray &node, QList<PathRecord> *records, QSet<quint32> *used,
                         ZUNOError *error) const
{
    const quint16 count = BE::read<quint16>(node, 2);
    if (kNodeHeaderSize + quint64(count) * kNodeEntrySize > quint64(node.size()))
        return damaged(error, QStringLiteral("node holds more entries than fit"));
    for (quint16 i = 0; i < count; ++i) {
        const qsizetype at = kNodeHeaderSize + qsizetype(i) * kNodeEntrySize;
        // Each item has blocks of its own: blocks named again would make one file's bytes
        // into any number of items.
        const quint32 valueBlock = BE::read<quint32>(node, at);
        const quint32 keyBlock = BE::read<quint32>(node, at + 4);
        if (used->contains(valueBlock) || used->contains(keyBlock))
            return damaged(error, QStringLiteral("block %1 used twice")
                                      .arg(used->contains(valueBlock) ? valueBlock : keyBlock));
        used->insert(valueBlock);
        used->insert(keyBlock);
        PathRecord record;
        if (!readPathEntry(valueBlock, keyBlock, &record, used, error))
            return false;
        records->append(record);
    }
    return true;
}

bool BomReader::readPathEntry(quint32 valueBlock, quint32 keyBlock, PathRecord *record, QSet<quint32> *used,
                              ZUNOError *error) const
{
    QByteArray value, info, key;
    // A value holds the item's number and the block of its metadata; a key holds the parent's
    // number and at least one byte of name.
    if (!block(valueBlock, 8, &value, error) || !block(keyBlock, 5, &key, error))
        return false;
    const quint32 infoBlock = BE::read<quint32>(value, 4);
    if (used->contains(infoBlock))
        return damaged(error, QStringLiteral("block %1 used twice").arg(infoBlock));
    used->insert(infoBlock);
    if (!block(infoBlock, kPathInfoSize, &info, error))
        return false;
    const quint32 linkLength = BE::read<quint32>(info, 27);
    // The subtraction cannot wrap, as block() assured 31 bytes; an info block of just 31 allows
    // only an empty link name.
    if (linkLength > quint32(info.size()) - kPathInfoSize)
        return damaged(error, QStringLiteral("link name longer than its block"));
    BomEntry &entry = record->entry;
    entry.type = quint8(info[0]);
    entry.mode = BE::read<quint16>(info, 4);
    entry.uid = BE::read<quint32>(info, 6);
    entry.gid = BE::read<quint32>(info, 10);
    entry.mtime = BE::read<quint32>(info, 14);
    entry.size = BE::read<quint32>(info, 18);
    entry.checksum = BE::read<quint32>(info, 23);
    // Names end at their first zero byte (QByteArray::data() keeps one after the end).
    entry.linkTarget = QString::fromUtf8(info.mid(kPathInfoSize, linkLength).constData());
    record->number = BE::read<quint32>(value, 0);
    record->parent = BE::read<quint32>(key, 0);
    record->name = QString::fromUtf8(key.mid(4).constData());
    return true;
}

// A path is its parent's path, "/" and its name; the top has parent 0.
bool BomReader::resolvePaths(QList<PathRecord> &records, ZUNOError *error)
{
    QHash<quint32, qsizetype> byNumber;
    for (qsizetype i = 0; i < records.size(); ++i) {
        // Children name their parent by number, so a repeated number would leave the parent open.
        if (byNumber.contains(records[i].number))
            return damaged(error, QStringLiteral("path number %1 given twice").arg(records[i].number));
        byNumber.insert(records[i].number, i);
    }
    QHash<quint32, QString> paths;
    const qsizetype textLimit = m_file.size() * kPathTextPerFileByte;
    qsizetype text = 0;
    for (qsizetype i = 0; i < records.size(); ++i) {
        // Up to the first ancestor whose path is known, then down again.
        QList<qsizetype> chain;
        // With 1 "." (parent 0), 2 "usr" (parent 1) and 3 "bin" (parent 2), starting at 3 collects
        // 3, 2, 1 and then builds ".", "./usr", "./usr/bin". A later start at 2 finds its path
        // known and the chain stays empty.
        for (qsizetype at = i; !paths.contains(records[at].number);) {
            chain.append(at);
            // A chain longer than the list holds some record twice, so its parents lead round in a
            // circle.
            if (chain.size() > records.size())
                return damaged(error, QStringLiteral("paths form a loop"));
            const quint32 parent = records[at].parent;
            if (parent == 0)
                break;
            if (!byNumber.contains(parent))
                return damaged(error, QStringLiteral("path %1 names a missing parent").arg(records[at].name));
            at = byNumber.value(parent);
        }
        for (qsizetype j = chain.size() - 1; j >= 0; --j) {
            const PathRecord &record = records[chain[j]];
            const QString path =
                record.parent == 0 ? record.name : paths.value(record.parent) + u'/' + record.name;
            // Deep chains of names grow as the square of their length: bounded by the file.
            text += path.size();
            // A path counts once, when it is built: a file of 10,000 bytes allows 320,000
            // characters in all.
            if (text > textLimit)
                return damaged(error, QStringLiteral("paths longer than the file can describe"));
            paths.insert(record.number, path);
        }
        // Entries keep the order of the leaves, whichever order the paths were built in.
        records[i].entry.path = paths.value(records[i].number);
        m_entries.append(records[i].entry);
    }
    return true;
}

} // namespace zuno::packaging
