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

// The command for an agent object that nothing holds shared: it answers for the agent while
// the agent lives, and the agent detaches it at its end (the strategy may hold it longer).
template <typename Agent> class StrategyCommandForwarder : public StrategyCommand {
public:
    explicit StrategyCommandForwarder(Agent *agent) : m_agent(agent) {}
    QString userName() const override { return m_agent ? m_agent->userName() : QString(); }
    void postNotificationToDaemon(const QString &name, const QVariantMap &userInfo) override
    {
        if (m_agent)
            m_agent->postNotificationToDaemon(name, userInfo);
    }
    void detach() { m_agent = nullptr; }

private:
    Agent *m_agent;
};

} // namespace zuno::agent
