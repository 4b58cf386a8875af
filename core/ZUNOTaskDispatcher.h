#pragma once
// Watches a task runner's output in the manner of an expect script: each expected text that
// shows up in a stream fires its handler and consumes that stream's text up to and including
// it. "[DONE]" anywhere in the output lets a wildcard response take what is left.

#include "core/ZUNOTaskResponse.h"
#include "platform/NotificationCenter.h"

#include <QString>
#include <memory>
#include <vector>

namespace zuno::core {

class ZUNOTaskRunner;

inline const QString ZUNOTaskDispatcherDone = QStringLiteral("[DONE]");

class ZUNOTaskDispatcher {
public:
    ZUNOTaskDispatcher() = default;
    ~ZUNOTaskDispatcher();
    ZUNOTaskDispatcher(const ZUNOTaskDispatcher &) = delete;
    ZUNOTaskDispatcher &operator=(const ZUNOTaskDispatcher &) = delete;

    // The list order is the priority order.
    void addExpectedResponse(std::shared_ptr<ZUNOTaskResponse> response);
    void clearExpectedResponses() { m_expectedResponses.clear(); }

    // Listens to the runner's stdout and stderr notifications; the runner must post them,
    // so it has no stdout or stderr callback. Not owned.
    void startListening(ZUNOTaskRunner *runner);
    void stopListening();

    void notifyStdoutWithString(const QString &text);
    void notifyStderrWithString(const QString &text);
    void processExpectedResponse(int stream);
    void processExpectedResponse(const QString &text, int stream, bool done);
    // "[ANY]" always matches with before = text; an empty or null text never matches;
    // another text matches at its first occurrence, ignoring case. Without a match before and after are left
    // as they were.
    static bool expectedResponseMatches(const ZUNOTaskResponse &response, const QString &text,
                                        QString *before, QString *after);

    ZUNOTaskRunner *taskRunner() const { return m_taskRunner; }
    std::vector<std::shared_ptr<ZUNOTaskResponse>> expectedResponses() const { return m_expectedResponses; }
    // The object behind the handlers, kept alive while the dispatcher holds it.
    void setNotificationObject(std::shared_ptr<void> object) { m_notificationObject = std::move(object); }
    // What each stream delivered that no match has consumed yet.
    QString stdoutText() const { return m_stdoutText; }
    QString stderrText() const { return m_stderrText; }

private:
    QString &bufferFor(int stream);
    void textReceived(int stream, const QString &text);

    ZUNOTaskRunner *m_taskRunner = nullptr;
    std::vector<std::shared_ptr<ZUNOTaskResponse>> m_expectedResponses;
    std::shared_ptr<void> m_notificationObject;
    QString m_stdoutText;
    QString m_stderrText;
    platform::NotificationCenter::Token m_stdoutObserver = 0;
    platform::NotificationCenter::Token m_stderrObserver = 0;
};

} // namespace zuno::core
