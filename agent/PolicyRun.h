#pragma once
// One policy start (a daemon's "TriggerPolicy" or a click on a policy notification) and the
// queue that runs them one after another.
//
// A PolicyRun keeps its own copy of the request, its own runner and its own killed flag, so
// that a second start never changes what the first one answers, and a kill lands on the run it
// names. It answers "MessageReceived" when accepted; in its turn it looks up the directory
// user when the request carries VrqUrl, runs the client tool's "policy" with standard error
// merged and echo on, and answers "Started" with the child's pid, one "OutputData" per chunk
// read, then "PolicyError" (the runner's error) unless killed, else "Finished".
//
// PolicyQueue runs them on one worker thread with an event loop of its own, which the runner
// turns while it waits; a kill reaches the runner through that loop.
//
// Threads: a PolicyRun is made on any thread and runs on the queue's worker; its answers go
// out on the thread that sends them (Post must serve any thread). PolicyQueue's methods are
// for the thread that made it.

#include "agent/ZBLocalTask.h"
#include "clientlib/ZUNOTask/ZUNOTaskDelegate.h"
#include "platform/QueuedCall.h"

#include <QThread>
#include <QVariantMap>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace zuno::agent {

class PolicyRun : public ZUNOTaskDelegate {
public:
    // Sends one answer to the daemon.
    using Post = std::function<void(const QVariantMap &answer)>;
    // This computer's directory user, asked of the server at vrqUrl.
    using UserLookup = std::function<QString(const QString &vrqUrl, bool allowInvalidCertificate)>;

    PolicyRun(const QVariantMap &request, Post post, UserLookup lookup);

    QVariantMap request() const { return m_request; }
    // Called after the last answer, on the worker.
    void setOnFinished(std::function<void()> finished) { m_finished = std::move(finished); }

    // "MessageReceived", when the run is accepted.
    void sendMessageReceived();
    // The run itself, on the queue's worker.
    void run();
    // Ends the child of the run, if one runs; on the worker.
    void terminate();
    // The child's pid once started, else 0; any thread.
    qint64 processId() const { return m_processId; }
    void setKilled(bool killed) { m_killed = killed; }

    // The argument after "-username": the name with white space trimmed when it is 1 to 256
    // letters, digits, ".", "_", "-" and "@" and does not begin with "-" (a server's text must
    // never become an option of the client tool); otherwise "".
    static QString userArgument(const QString &user);
    static QStringList commandLine(qint64 policyId, const QString &user);

    void taskStartedProcess(ZUNOTask &task) override;
    bool respondsToTaskReadString() const override { return true; }
    void taskReadString(ZUNOTask &task, const QString &chunk) override;

private:
    void sendPolicyStarted(qint64 processId);

    const QVariantMap m_request;
    Post m_post;
    UserLookup m_lookup;
    std::function<void()> m_finished;
    ZBLocalTask m_task;
    std::atomic<bool> m_killed{false};
    std::atomic<qint64> m_processId{0};
};

class PolicyQueue {
public:
    PolicyQueue();
    // Ends the running run, drops the waiting ones and waits for the worker.
    ~PolicyQueue();
    PolicyQueue(const PolicyQueue &) = delete;
    PolicyQueue &operator=(const PolicyQueue &) = delete;

    // Runs run after those queued before it.
    void enqueue(std::shared_ptr<PolicyRun> run);
    // Ends the running run when processId is 0 or its child's pid, marking it killed; runs
    // still waiting are never touched. Whether a run was marked.
    bool kill(qint64 processId);

private:
    void drain();

    QThread m_thread;
    // Calls reach the worker as queued calls, which ThreadSanitizer can follow.
    platform::QueuedCallReceiver *m_worker;
    std::mutex m_mutex;
    std::deque<std::shared_ptr<PolicyRun>> m_waiting;
    std::shared_ptr<PolicyRun> m_current;
    bool m_draining = false;
    bool m_stopping = false;
};

} // namespace zuno::agent
