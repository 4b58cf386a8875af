#pragma once
// The local users and groups with their numeric ids, read once through the directory-service
// tool and then kept. The record parsers read the tool's "Label: value" records.

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace zuno::core {

class ZUNODirectoryServices {
public:
    // User name -> user id (qint64), filled on the first call; empty when the tool gave nothing.
    QVariantMap users();
    // Group name -> group id (qint64), likewise.
    QVariantMap groups();

    // A user record lists the name label, the name and then the id label and the id; the
    // first word of the name becomes the key. A record that does not match adds nothing.
    static void loadUserRecord(const QString &record, const QString &nameLabel, const QString &idLabel,
                               QVariantMap &dictionary);
    // A group record lists the id label and the id first, then the name label and the name.
    static void loadGroupRecord(const QString &record, const QString &nameLabel, const QString &idLabel,
                                QVariantMap &dictionary);

private:
    using RecordLoader = void (*)(const QString &, const QString &, const QString &, QVariantMap &);
    // One kind of record, read on first use.
    struct Records {
        QVariantMap byName;
        bool loaded = false;
    };
    static QVariantMap load(Records &records, const QString &node, const QStringList &attributes,
                            const QString &idLabel, RecordLoader loader, const QString &kind);

    Records m_users;
    Records m_groups;
};

} // namespace zuno::core
