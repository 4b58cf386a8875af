#pragma once
// Ovane's hooks for its own tests and the demonstration's session script: the interface
// "com.zunosoftware.ovane.TestHooks" beside "com.zunosoftware.ovane.Application" on the
// single-instance object. They exist only with ZUNO_TEST_HOOKS=1 in a process that is not
// elevated, and change nothing a user could not: one toggles what the menu toggles, the other
// reads what the queue's rows show.

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QList>
#include <QString>

namespace ovane {

class OvaneSingleInstance;

// A queue row as it shows, (ss) on the bus: the item's name and its status text ("" while the
// bar shows).
struct QueueRowText {
    QString name;
    QString outcome;
    friend bool operator==(const QueueRowText &, const QueueRowText &) = default;
};
using QueueRowTexts = QList<QueueRowText>;
QDBusArgument &operator<<(QDBusArgument &argument, const QueueRowText &row);
const QDBusArgument &operator>>(const QDBusArgument &argument, QueueRowText &row);

class OvaneTestHooks : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.zunosoftware.ovane.TestHooks")
public:
    // Whether this process offers the hooks: ZUNO_TEST_HOOKS is "1" and the process is not
    // elevated.
    static bool wanted();
    // When wanted and single owns the name, adds the hooks to its object; answers whether it
    // did. They act on the process's AppServices at each call.
    static bool install(OvaneSingleInstance &single);
    // Makes QueueRowText and QueueRowTexts known to QtDBus (a caller's side needs it too).
    static void registerTypes();

public slots:
    // The "Show Downloads" menu command: shows or hides the queue's popover.
    void ShowDownloads();
    // a(ss): each row of the queue, in the queue's order; none without a queue.
    QueueRowTexts QueueRows();

private:
    explicit OvaneTestHooks(QObject *exported);
};

} // namespace ovane
