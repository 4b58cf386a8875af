#include "catalog/app/OvaneTestHooks.h"

#include "catalog/app/OvaneSingleInstance.h"
#include "catalog/engine/InstallerQueue.h"
#include "catalog/engine/InstallerQueueProcessBinder.h"
#include "catalog/sdk/AppServices.h"
#include "platform/ProcessRights.h"

#include <QAction>
#include <QDBusMetaType>
#include <QLabel>

namespace ovane {

QDBusArgument &operator<<(QDBusArgument &argument, const QueueRowText &row)
{
    argument.beginStructure();
    argument << row.name << row.outcome;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, QueueRowText &row)
{
    argument.beginStructure();
    argument >> row.name >> row.outcome;
    argument.endStructure();
    return argument;
}

OvaneTestHooks::OvaneTestHooks(QObject *exported) : QDBusAbstractAdaptor(exported) {}

void OvaneTestHooks::registerTypes()
{
    qDBusRegisterMetaType<QueueRowText>();
    qDBusRegisterMetaType<QueueRowTexts>();
}

bool OvaneTestHooks::wanted()
{
    // The trusted value is null in an elevated process, whatever the environment says.
    return !zuno::platform::runningElevated() &&
           zuno::platform::trustedEnvironmentValue("ZUNO_TEST_HOOKS") == QLatin1String("1");
}

bool OvaneTestHooks::install(OvaneSingleInstance &single)
{
    if (!wanted())
        return false;
    QObject *exported = single.connection().objectRegisteredAt(OvaneSingleInstance::objectPath());
    if (!exported || exported->findChild<OvaneTestHooks *>(QString(), Qt::FindDirectChildrenOnly))
        return false;
    registerTypes();
    // The object serves its adaptors as they come: the interface is there from now on.
    new OvaneTestHooks(exported);
    AppServices::log(QStringLiteral("Test hooks are on (ZUNO_TEST_HOOKS=1)"));
    return true;
}

void OvaneTestHooks::ShowDownloads()
{
    AppServices *services = AppServices::instance();
    if (QAction *item = services ? services->showDownloads() : nullptr)
        item->trigger();
}

QueueRowTexts OvaneTestHooks::QueueRows()
{
    AppServices *services = AppServices::instance();
    const auto queue =
        std::dynamic_pointer_cast<InstallerQueue>(services ? services->installerQueuePlugin() : nullptr);
    QueueRowTexts rows;
    if (!queue)
        return rows;
    for (const auto &row : queue->processes()) {
        const QLabel *name = row->labelView();
        const QLabel *status = row->statusLabelView();
        rows.append(
            {name ? name->text() : QString(), status && !status->isHidden() ? status->text() : QString()});
    }
    return rows;
}

} // namespace ovane
