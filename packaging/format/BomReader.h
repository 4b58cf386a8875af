#pragma once
// Reads a bill of materials: its named variables and the items of its "Paths" tree, in
// the order of the tree's leaves. Every offset, length and block index of the file is
// checked before it is used, each block makes at most one item, and the paths may be at most
// a fixed multiple of the file's size, so that what is read stays in proportion to the file;
// a damaged file gives an error with the reason.

#include "platform/ZUNOError.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace zuno::packaging {

struct BomEntry {
    QString path;     // "." for the top, "./a/b" below it
    quint8 type = 0;  // 1 file, 2 folder, 3 symbolic link, 4 device
    quint16 mode = 0; // with the file-type bits
    quint32 uid = 0;
    quint32 gid = 0;
    quint32 mtime = 0;    // seconds since 1970
    quint32 size = 0;     // a file's size (low 32 bits)
    quint32 checksum = 0; // POSIX cksum of a file's bytes or a link's target; a device's number
    QString linkTarget;   // of a symbolic link
};

class BomReader {
public:
    bool open(const QString &path, ZUNOError *error = nullptr);

    // The names of the variables, in the file's order.
    QStringList variableNames() const { return m_variableNames; }
    const QList<BomEntry> &entries() const { return m_entries; }

private:
    bool readBlockTable(ZUNOError *error);
    bool readVariables(ZUNOError *error);
    bool readPaths(ZUNOError *error);
    struct PathRecord;
    // used collects the blocks the items read so far are made of.
    bool readLeaf(const QByteArray &node, QList<PathRecord> *records, QSet<quint32> *used,
                  ZUNOError *error) const;
    bool readPathEntry(quint32 valueBlock, quint32 keyBlock, PathRecord *record, QSet<quint32> *used,
                       ZUNOError *error) const;
    bool resolvePaths(QList<PathRecord> &records, ZUNOError *error);
    // The bytes of block index, at least minimum long.
    bool block(quint32 index, quint32 minimum, QByteArray *bytes, ZUNOError *error) const;
    bool range(quint64 offset, quint64 length) const;
    bool damaged(ZUNOError *error, const QString &reason) const;

    QString m_path;
    QByteArray m_file;
    QList<QPair<quint32, quint32>> m_blocks;
    QStringList m_variableNames;
    QList<quint32> m_variableBlocks;
    QList<BomEntry> m_entries;
};

} // namespace zuno::packaging
