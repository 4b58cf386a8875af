#pragma once
// The in-process notification centre: notifications are keyed by name strings made at run
// time ("name-1700000000-stdout"), carry a sender and a user-info dictionary, and are
// delivered synchronously on the posting thread.

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zuno::platform {

struct Notification {
    QString name;
    const void *object = nullptr; // the sender; compared by identity only
    QVariantMap userInfo;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification &)>;
    using Token = quint64;

    // The process's default centre.
    static NotificationCenter &defaultCenter();

    // Observes name (an empty name observes every notification) from sender, or from any
    // sender when sender is nullptr. Returns a token for removeObserver.
    Token addObserver(const QString &name, const void *sender, Handler handler);
    // The same for a handler that works on receiver: it is called only while receiver lives,
    // and the observer goes away with it, so an object that forgets to remove its token is
    // never called after its destruction. Destroy receiver on the threads that post to it.
    Token addObserver(const QString &name, const void *sender, QObject *receiver, Handler handler);
    // Safe at any time, also from inside a handler during delivery: a removed observer
    // receives nothing more, not even the notification being delivered. When it returns,
    // the handler runs on no other thread, so its captures may go: it waits for a delivery
    // under way elsewhere, though not for the handler that calls it. (Two handlers that
    // remove each other while both run would wait for each other.)
    void removeObserver(Token token);

    void post(const QString &name, const void *object = nullptr, const QVariantMap &userInfo = {});
    void post(const Notification &notification);

private:
    struct Entry {
        Token token;
        QString name;
        const void *sender;
        Handler handler;
        bool guarded = false;
        QPointer<QObject> receiver;
        bool removed = false;
        std::vector<std::thread::id> running; // threads inside handler
    };
    Token add(Entry entry);
    // Whether entry may still be called; drops an entry whose receiver has gone.
    bool isLive(const Entry &entry);
    std::mutex m_mutex;
    std::condition_variable m_handlerLeft;
    std::vector<std::shared_ptr<Entry>> m_entries;
    Token m_nextToken = 1;
};

} // namespace zuno::platform
