#pragma once
// The system's URL opener for tests: installs itself while it lives, records every address
// it is asked to open (from any thread) and names a default browser the test chooses.

#include "platform/UrlOpener.h"

#include <QList>
#include <mutex>

namespace zuno::testing {

class FakeUrlOpener : public platform::UrlOpener {
public:
    FakeUrlOpener() { install(this); }
    ~FakeUrlOpener() override { install(nullptr); }

    bool openUrl(const QUrl &url) override
    {
        std::lock_guard lock(m_mutex);
        m_opened << url;
        return true;
    }
    platform::DefaultApplication defaultApplicationForScheme(const QString &) override { return browser; }

    QList<QUrl> opened() const
    {
        std::lock_guard lock(m_mutex);
        return m_opened;
    }

    platform::DefaultApplication browser{QStringLiteral("Test Browser"), QString()};

private:
    mutable std::mutex m_mutex;
    QList<QUrl> m_opened;
};

} // namespace zuno::testing
