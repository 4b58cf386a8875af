#pragma once
// A per-user agent's stand-in, for catalog tests and the demonstration until the real agent
// answers: it registers "requestFromZunoDaemon:" for the requests the daemon passes on
// ("com.zunosoftware.zuno.zunoAgentRequestEvent"), keeps the agent's rule on LocalUsername,
// and answers as the agent does, with Username added to every answer:
// - "TriggerPolicy": "MessageReceived", "Started" (ProcessId 4242), one "OutputData" per
//   scripted chunk (chunks may end in the middle of a line), then "Finished", or "PolicyError"
//   (domain "com.zunosoftware.task.errors", code 1) when the run is set to fail; the daemon's
//   call returns after the last answer;
// - "Kill": no answer; a running policy whose ProcessId matches (or any, for ProcessId 0)
//   ends at once with "Finished";
// - "EnableUserLevelMdm": "Finished" when the scripted output holds "The computer was
//   successfully enrolled in MDM", else "Error" with ErrorMsg (the output) and Error (domain
//   "com.zunosoftware.core.errors", code -1);
// - "Kesmar": "Finished"; "TriggerNotify": nothing; anything else: the agent's log line.
// Answers go out one after another, each once the previous post has returned.
//
// Threads: the agent lives on the thread that made it, or on a thread of its own; its methods
// may be called from any thread but its own.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace zuno::testing {

class FakeAgent {
public:
    enum class Thread { Caller, Own };
    // The ProcessId the policy runs report with "Started".
    static constexpr qint64 PolicyProcessId = 4242;

    // Connects to the bus at busAddress (by default ZUNO_DAEMON_BUS_ADDRESS) as the agent of
    // userName; not registered yet.
    explicit FakeAgent(const QString &userName, Thread thread = Thread::Caller,
                       const QString &busAddress = {});
    ~FakeAgent();
    FakeAgent(const FakeAgent &) = delete;
    FakeAgent &operator=(const FakeAgent &) = delete;

    // Registers with the daemon vending now, and from then on with every daemon that takes the
    // centre's name; false when none vends it now or it refused.
    bool registerWithDaemon();
    // Called on the agent's thread each time it has registered with a new daemon.
    void whenRegisteredAgain(std::function<void()> then);

    // The policy run's output, a chunk per answer; by default defaultOutputChunks().
    void setOutputChunks(const QStringList &chunks);
    static QStringList defaultOutputChunks();
    // The pause before each chunk.
    void setChunkDelayMs(int ms);
    // Policy runs end with "PolicyError".
    void setPolicyFails(bool fails);
    // The output of the user-level MDM enrolment.
    void setMdmOutput(const QString &output);

    QString userName() const;
    // Every request delivered, and those the agent acted on, oldest first.
    QList<QVariantMap> requests() const;
    QList<QVariantMap> actedOn() const;
    // The answers posted, in order.
    QList<QVariantMap> answers() const;
    // The agent's log lines (requests it does not handle).
    QStringList logLines() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zuno::testing
