#pragma once
// One notification for the user, as a program hands it to the user-notification centre.

#include <QDateTime>
#include <QString>
#include <QVariantMap>

namespace zuno::platform {

struct UserNotification {
    QString title;
    QString subtitle; // null or "": none
    QString informativeText;
    QDateTime deliveryDate; // invalid: at once
    QVariantMap userInfo;   // the program's own; shown to nobody
    // The desktop's number for it, set once it is delivered.
    quint32 identifier = 0;
};

} // namespace zuno::platform
