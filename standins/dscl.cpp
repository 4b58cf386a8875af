// Stand-in for the system's directory-service tool, for the one query the system makes:
// "dscl localhost readall /Local/Default/Users|Groups [attribute...]" lists every local
// user (from /etc/passwd) or group (from /etc/group), one record per entry, records
// separated by "-" lines, each with the asked attributes it knows and RecordName, in
// alphabetical order as the system's tool prints them.

#include "platform/PathMap.h"

#include <QFile>
#include <QMap>
#include <QStringList>
#include <cstdio>
#include <grp.h>
#include <pwd.h>

using namespace zuno::platform;

namespace {

using Record = QMap<QString, QString>; // attribute -> value, kept in alphabetical order

// Every entry of a passwd- or group-style file, read with next() and turned into a record.
template <typename Entry>
QList<Record> readEntries(const QString &path, Entry *(*next)(FILE *), Record (*toRecord)(const Entry &))
{
    QList<Record> records;
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "re");
    if (!file)
        return records;
    while (const Entry *entry = next(file))
        records << toRecord(*entry);
    std::fclose(file);
    return records;
}

Record userRecord(const passwd &entry)
{
    return {{QStringLiteral("RecordName"), QFile::decodeName(entry.pw_name)},
            {QStringLiteral("UniqueID"), QString::number(entry.pw_uid)},
            {QStringLiteral("PrimaryGroupID"), QString::number(entry.pw_gid)}};
}

Record groupRecord(const group &entry)
{
    return {{QStringLiteral("RecordName"), QFile::decodeName(entry.gr_name)},
            {QStringLiteral("PrimaryGroupID"), QString::number(entry.gr_gid)}};
}

int usage()
{
    std::fprintf(stderr,
                 "usage: dscl localhost readall /Local/Default/Users|/Local/Default/Groups [attribute...]\n");
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.size() < 3 || (args[0] != QLatin1String("localhost") && args[0] != QLatin1String(".")) ||
        args[1] != QLatin1String("readall"))
        return usage();
    QList<Record> records;
    if (args[2] == QLatin1String("/Local/Default/Users"))
        records = readEntries<passwd>(mapPath(QStringLiteral("/private/etc/passwd")), fgetpwent, userRecord);
    else if (args[2] == QLatin1String("/Local/Default/Groups"))
        records = readEntries<group>(mapPath(QStringLiteral("/private/etc/group")), fgetgrent, groupRecord);
    else
        return usage();
    const QStringList wanted = args.mid(3) << QStringLiteral("RecordName");
    QStringList blocks;
    for (const Record &record : records) {
        QString block;
        for (auto it = record.constBegin(); it != record.constEnd(); ++it) {
            if (wanted.contains(it.key()))
                block += it.key() + QStringLiteral(": ") + it.value() + QLatin1Char('\n');
        }
        blocks << block;
    }
    std::fputs(blocks.join(QStringLiteral("-\n")).toUtf8().constData(), stdout);
    return 0;
}
