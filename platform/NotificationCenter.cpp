#include "platform/NotificationCenter.h"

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
    return add(Entry{0, name, sender, std::move(handler), false, nullptr});
}

NotificationCenter::Token NotificationCenter::addObserver(const QString &name, const void *sender,
                                                          QObject *receiver, Handler handler)
{
    return add(Entry{0, name, sender, std::move(handler), true, receiver});
}

NotificationCenter::Token NotificationCenter::add(Entry entry)
{
    std::lock_guard lock(m_mutex);
    entry.token = m_nextToken++;
    m_entries.push_back(std::make_shared<Entry>(std::move(entry)));
    return m_entries.back()->token;
}

bool NotificationCenter::isLive(const Entry &entry)
{
    {
        std::lock_guard lock(m_mutex);
        if (entry.removed)
            return false;
    }
    if (!entry.guarded || !entry.receiver.isNull())
        return true;
    removeObserver(entry.token);
    return false;
}

void NotificationCenter::removeObserver(Token token)
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [token](const auto &entry) { return entry->token == token; });
    if (it == m_entries.end())
        return;
    (*it)->removed = true;
    m_entries.erase(it);
}

void NotificationCenter::post(const QString &name, const void *object, const QVariantMap &userInfo)
{
    post(Notification{name, object, userInfo});
}

void NotificationCenter::post(const Notification &notification)
{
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
    for (const auto &entry : matching) {
        if (isLive(*entry))
            entry->handler(notification);
    }
}

} // namespace zuno::platform
