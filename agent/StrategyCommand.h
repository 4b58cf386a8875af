#pragma once
// What a strategy asks of the agent object that drives it: the agent's user and a way to
// report an event to the management daemon (which adds the key "Username").

#include <QString>
#include <QVariantMap>

namespace zuno::agent {

class StrategyCommand {
public:
    virtual ~StrategyCommand() = default;
    virtual QString userName() const = 0;
    virtual void postNotificationToDaemon(const QString &name, const QVariantMap &userInfo) = 0;
};

} // namespace zuno::agent
