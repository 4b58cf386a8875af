#pragma once
// The system's URL opener for tests: installs itself while it lives, records every address
// it is asked to open (from any thread) and names a default browser, the applications of
// bundle identifiers, a file's default viewer and the installed handlers of schemes as the
// test chooses.

#include "platform/UrlOpener.h"

#include <QHash>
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
    QString applicationForBundleIdentifier(const QString &identifier) override
    {
        std::lock_guard lock(m_mutex);
        return m_applications.value(identifier);
    }
    QString defaultApplicationForFile(const QString &) override
    {
        std::lock_guard lock(m_mutex);
        return m_fileViewer;
    }
    QString installedApplicationForScheme(const QString &scheme) override
    {
        std::lock_guard lock(m_mutex);
        return m_installedHandlers.value(scheme);
    }

    QList<QUrl> opened() const
    {
        std::lock_guard lock(m_mutex);
        return m_opened;
    }
    // The desktop entry an identifier stands for; a null entry: none.
    void setApplication(const QString &identifier, const QString &entry)
    {
        std::lock_guard lock(m_mutex);
        m_applications.insert(identifier, entry);
    }
    // The installed application that handles scheme; a null entry: none.
    void setInstalledHandler(const QString &scheme, const QString &entry)
    {
        std::lock_guard lock(m_mutex);
        m_installedHandlers.insert(scheme, entry);
    }
    // The default viewer of every file; "" for none.
    void setFileViewer(const QString &entry)
    {
        std::lock_guard lock(m_mutex);
        m_fileViewer = entry;
    }

    platform::DefaultApplication browser{QStringLiteral("Test Browser"), QString()};

private:
    mutable std::mutex m_mutex;
    QList<QUrl> m_opened;
    QHash<QString, QString> m_applications;
    QHash<QString, QString> m_installedHandlers;
    QString m_fileViewer = QStringLiteral("");
};

} // namespace zuno::testing
