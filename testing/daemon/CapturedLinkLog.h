#pragma once
// The daemon link's log for tests: keeps every line (debug lines as "debug: <text>") and
// installs itself while it lives. Header only.

#include "daemonlink/ZUNOLinkLog.h"

#include <QStringList>
#include <mutex>

namespace zuno::testing {

class CapturedLinkLog : public daemonlink::ZUNOLinkLog {
public:
    CapturedLinkLog() { install(this); }
    ~CapturedLinkLog() override { install(nullptr); }
    CapturedLinkLog(const CapturedLinkLog &) = delete;
    CapturedLinkLog &operator=(const CapturedLinkLog &) = delete;

    void debug(const QString &message) override { add(QStringLiteral("debug: ") + message); }
    void error(const char *, int, const QString &message) override { add(message); }

    QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }
    // The lines that contain part.
    QStringList linesWith(const QString &part) const { return lines().filter(part); }

private:
    void add(const QString &line)
    {
        std::lock_guard lock(m_mutex);
        m_lines << line;
    }
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

} // namespace zuno::testing
