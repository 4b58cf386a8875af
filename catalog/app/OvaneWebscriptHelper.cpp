#include "catalog/app/OvaneWebscriptHelper.h"

#include "catalog/engine/ZUNOBinaryCommunication.h"
#include "catalog/sdk/AppServices.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRectF>
#include <cmath>

namespace ovane {

void OvaneWebscriptHelper::updateBadgeNumber(qint32 n)
{
    if (AppServices *services = AppServices::instance())
        services->setBadgeQty(n);
}

void OvaneWebscriptHelper::updateBadgeAndNotifications()
{
    AppServices *services = AppServices::instance();
    if (!services)
        return;
    if (const std::shared_ptr<ZUNOBinaryCommunication> link = services->zunoBinaryCommunication())
        link->postUpdateBadgeAndNotifications();
}

void OvaneWebscriptHelper::userLoggedIn(const QString &name)
{
    AppServices *services = AppServices::instance();
    if (name.isEmpty() || !services)
        return;
    if (const std::shared_ptr<ZUNOBinaryCommunication> link = services->zunoBinaryCommunication())
        link->postUserLoggedInEvent(name);
}

namespace OvanePageCall {

qint32 toInt32(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (!std::isfinite(number))
        return 0;
    const double wrapped = std::fmod(std::trunc(number), 4294967296.0);
    const auto bits = static_cast<quint32>(static_cast<qint64>(wrapped));
    return static_cast<qint32>(bits);
}

bool dispatch(const QString &name, const QJsonArray &arguments)
{
    const auto argument = [&](int index) { return arguments.at(index); };
    if (name == UpdateBadgeNumber) {
        OvaneWebscriptHelper::updateBadgeNumber(toInt32(argument(0)));
    } else if (name == UpdateBadgeAndNotifications) {
        OvaneWebscriptHelper::updateBadgeAndNotifications();
    } else if (name == UserLoggedIn) {
        OvaneWebscriptHelper::userLoggedIn(argument(0).isString() ? argument(0).toString() : QString());
    } else if (name == SetRect) {
        if (AppServices *services = AppServices::instance())
            services->setLastClickedOnImage(QRectF(toInt32(argument(0)), toInt32(argument(1)),
                                                   toInt32(argument(2)), toInt32(argument(3))));
    } else {
        return false;
    }
    return true;
}

bool dispatchMessage(const QString &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    const QJsonObject message = document.object();
    if (!document.isObject() || !message.value(QStringLiteral("name")).isString())
        return false;
    return dispatch(message.value(QStringLiteral("name")).toString(),
                    message.value(QStringLiteral("args")).toArray());
}

} // namespace OvanePageCall

} // namespace ovane
