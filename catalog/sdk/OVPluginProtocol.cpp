#include "catalog/sdk/OVPluginProtocol.h"

#include "platform/RunLoop.h"

#include <QCoreApplication>
#include <QMenu>
#include <QThread>

namespace ovane {

OVPluginProtocol::OVPluginProtocol()
{
    // Plug-ins are made on loader threads that end soon after; the main thread is where their
    // views and timers live.
    if (auto *app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
}

OVPluginProtocol::~OVPluginProtocol() = default;

std::unique_ptr<QMenu> OVPluginProtocol::menuForRightClickWithEvent(QMouseEvent *)
{
    return nullptr;
}

bool OVPluginProtocol::sameIdentityAs(const OVPluginProtocol &other) const
{
    return sameIdentifier(pluginID(), other.pluginID());
}

bool OVPluginProtocol::sameIdentifier(const QString &mine, const QString &theirs)
{
    return !mine.isNull() && !theirs.isNull() && mine.toLower() == theirs.toLower();
}

namespace detail {

void deletePluginOnMainThread(QObject *plugin)
{
    if (!QCoreApplication::instance()) {
        delete plugin;
        return;
    }
    // A queued call rather than deleteLater: that one waits for an event loop level that a
    // main thread turning its loop by hand never reaches.
    zuno::platform::RunLoop::post(
        plugin, [plugin] { delete plugin; }, zuno::platform::RunLoop::Hop::NowOnMain);
}

} // namespace detail

} // namespace ovane
