#pragma once
// One post as the daemon's centre handles it: the notification's name and userInfo, and who
// posted it (the caller's unique bus name and user; an empty sender for the daemon's own posts).

#include <QString>
#include <QVariantMap>

namespace zuno::daemonlink {

struct ZUNOPost {
    QString name;
    QVariantMap userInfo;
    QString sender;
    uint senderUid = 0;
};

} // namespace zuno::daemonlink
