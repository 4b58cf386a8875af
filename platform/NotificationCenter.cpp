/*
 * Keeps observers in a list of shared entries and delivers each notification on the posting
 * thread, in the order the observers were added. One mutex guards the list and each entry's
 * removed flag and running threads, but is never held while a handler runs. Posting records its
 * thread in the entry around the call, and removal waits on that record.
 */
#include "platform/NotificationCenter.h"

#include <QScopeGuard>
#include <algorithm>

namespace zuno::platform {

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString &name, const void *sender,
                                                          Handler handler)
{
    return add(Entry{0, name, sender, std::move(handler), false, nullptr, false, {}});
}

NotificationCenter::Token NotificationCenter::addObserver(const QString &name, const void *sender,
                                                          QObject *receiver, Handler handler)
{
    return add(Entry{0, name, sender, std::move(handler), true, receiver, false, {}});
}

NotificationCenter::Token NotificationCenter::add(Entry entry)
{
    std::lock_guard lock(m_mutex);
    entry.token = m_nextToken++;
    m_entries.push_back(std::make_shared<Entry>(std::move(entry)));
    return m_entries.back()->token;
}

void NotificationCenter::removeObserver(Token token)
{
    // The handler goes after the lock: what it captured may be anything.
    std::shared_ptr<Entry> entry;
    std::unique_lock lock(m_mutex);
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [token](const auto &held) { return held->token == token; });
    if (it == m_entries.end())
        return;
    entry = *it;
    entry->removed = true;
    m_entries.erase(it);
    const auto self = std::this_thread::get_id();
    // The wait lets go of the mutex, which a handler elsewhere needs to take its id out. Ids of
    // this thread don't count, or a handler removing itself would wait forever.
    m_handlerLeft.wait(lock, [&] {
        return std::all_of(entry->running.begin(), entry->running.end(),
                           [self](auto id) { return id == self; });
    });
}

void NotificationCenter::post(const QString &name, const void *object, const QVariantMap &userInfo)
{
    post(Notification{name, object, userInfo});
}

void NotificationCenter::post(const Notification &notification)
{
    // Shared copies, so that handlers may add, remove or post without a deadlock, and an entry
    // removed meanwhile stays alive. An observer added during the delivery is not in it.
    std::vector<std::shared_ptr<Entry>> matching;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &entry : m_entries) {
            if (!entry->name.isEmpty() && entry->name != notification.name)
                continue;
            if (entry->sender && entry->sender != notification.object)
                continue;
            matching.push_back(entry);
        }
    }
    const auto self = std::this_thread::get_id();
    for (const auto &entry : matching) {
        // An observer whose receiver has gone is dropped instead of called.
        if (entry->guarded && entry->receiver.isNull()) {
            removeObserver(entry->token);
            continue;
        }
        {
            // The check and the record share one lock: a removal either comes first and is seen
            // here, or finds this thread's id and waits.
            std::lock_guard lock(m_mutex);
            if (entry->removed)
                continue;
            entry->running.push_back(self);
        }
        // Runs also when the handler throws; an id left behind would block a later removal from
        // another thread. A handler that posts to itself has its id in twice, and each return
        // takes out one.
        const auto left = qScopeGuard([&] {
            std::lock_guard lock(m_mutex);
            entry->running.erase(std::find(entry->running.begin(), entry->running.end(), self));
            m_handlerLeft.notify_all();
        });
        entry->handler(notification);
    }
}

} // namespace zuno::platform
