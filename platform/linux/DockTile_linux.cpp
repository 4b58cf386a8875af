#include "platform/Buses.h"
#include "platform/DockTile.h"

#include <QDBusMessage>
#include <QRegularExpression>

namespace zuno::platform {

namespace {

const QString kLauncherEntryPath = QStringLiteral("/com/zunosoftware/ovane/LauncherEntry");
const QString kLauncherEntryInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");

// What docks draw for a label: a whole decimal number is a visible count; any other label
// (the empty one among them) shows no badge.
QVariantMap launcherEntryProperties(const QString &label)
{
    static const QRegularExpression wholeNumber(QStringLiteral("^-?[0-9]+$"));
    bool isCount = wholeNumber.match(label).hasMatch();
    const qint64 count = isCount ? label.toLongLong(&isCount) : 0;
    return {{QStringLiteral("count"), QVariant::fromValue<qint64>(isCount ? count : 0)},
            {QStringLiteral("count-visible"), isCount}};
}

} // namespace

LauncherEntryDockTile::LauncherEntryDockTile(const QString &desktopEntry, QObject *parent)
    : DockTile(parent), m_desktopEntry(desktopEntry)
{
}

void LauncherEntryDockTile::setBadgeLabel(const QString &label)
{
    DockTile::setBadgeLabel(label);
    if (!locateSessionBus())
        return;
    const QDBusConnection bus = sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage update =
        QDBusMessage::createSignal(kLauncherEntryPath, kLauncherEntryInterface, QStringLiteral("Update"));
    update << QStringLiteral("application://") + m_desktopEntry << launcherEntryProperties(label);
    // A short-lived sender (the badge command line) ends right after: the bus must hold it first.
    if (bus.send(update))
        waitForBus(bus);
}

} // namespace zuno::platform
