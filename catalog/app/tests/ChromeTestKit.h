/*
 * Stands in for real plug-ins and listens to the notification centre on behalf of widget tests. A
 * test makes a plug-in with testPlugin, sets its public fields, hands it to the widget under test
 * and then reads the counters the hooks raised. Notifications travel through the process-wide
 * default centre: post sends one, and a recorder made beforehand under the same name keeps its
 * user info.
 */
#pragma once
// What the window chrome's widget tests share: a plug-in made in the test, with the address,
// identifier and optional hooks a case needs, counting the hooks' calls; and a notification
// recorder.

#include "catalog/sdk/OVPluginProtocol.h"
#include "platform/NotificationCenter.h"

#include <QMenu>
#include <QStringList>
#include <QWidget>
#include <memory>

namespace ovane::chrometest {

// The plug-in owns its view and view() lends it out, so a test that gives the view a parent must
// take it away again before that parent dies, or the widget is deleted twice.
class TestPlugin : public OVPluginProtocol {
public:
    TestPlugin(const QString &title, const QString &url = QString(), Capabilities capabilities = {})
        : m_title(title), m_url(url), m_capabilities(capabilities), m_view(std::make_unique<QWidget>())
    {
        m_view->setObjectName(title);
        m_view->resize(120, 90);
    }

    Capabilities capabilities() const override { return m_capabilities; }
    QWidget *view() const override { return m_view.get(); }
    QImage image() const override { return m_image; }
    QString title() const override { return m_title; }
    QString subtitle() const override { return m_subtitle; }
    QString url() const override { return m_url; }
    QString pluginID() const override { return m_id; }
    void viewWillAppear() override { ++appearances; }
    void viewDidAppear() override {}
    std::unique_ptr<QMenu> menuForRightClickWithEvent(QMouseEvent *) override
    {
        auto menu = std::make_unique<QMenu>();
        menu->addAction(QStringLiteral("Open %1").arg(m_title));
        return menu;
    }
    void navigationControlBackClicked() override { ++backs; }
    void navigationControlForwardClicked() override { ++forwards; }
    void navigationControlHomeClicked() override { ++homes; }
    void searchFieldDidClear(QWidget *) override { ++clears; }
    void searchFieldDidSearchText(QWidget *, const QString &text) override { searches << text; }
    bool isInstallerQueue() const override { return m_capabilities.testFlag(IsInstallerQueue); }

    // Empty unless the test sets it, so pluginID() gives an empty string by default.
    QString m_id;
    QString m_subtitle;
    QImage m_image;
    int appearances = 0;
    int backs = 0;
    int forwards = 0;
    int homes = 0;
    int clears = 0;
    QStringList searches;

private:
    QString m_title;
    QString m_url;
    Capabilities m_capabilities;
    std::unique_ptr<QWidget> m_view;
};

inline std::shared_ptr<TestPlugin> testPlugin(const QString &title, const QString &url = QString(),
                                              OVPluginProtocol::Capabilities capabilities = {})
{
    return makePlugin<TestPlugin>(title, url, capabilities);
}

// Records the notifications of one name while it lives.
class NotificationRecorder {
public:
    explicit NotificationRecorder(const QString &name)
    {
        // The observer captures this, so the recorder must stay at its address while registered;
        // the mutex member already keeps it from being copied.
        m_token = zuno::platform::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [this](const zuno::platform::Notification &notification) {
                std::lock_guard lock(m_mutex);
                m_received << notification.userInfo;
            });
    }
    // Removed in the destructor's body, while the mutex and the list that the observer uses still
    // exist.
    ~NotificationRecorder() { zuno::platform::NotificationCenter::defaultCenter().removeObserver(m_token); }
    QList<QVariantMap> received() const
    {
        // The copy is made under the lock, so a notification arriving on another thread cannot
        // change the list during it.
        std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    zuno::platform::NotificationCenter::Token m_token;
    mutable std::mutex m_mutex;
    QList<QVariantMap> m_received;
};

// A valid object travels in the user info under the key "object"; without one the user info is
// empty.
inline void post(const QString &name, const QVariant &object = QVariant())
{
    zuno::platform::NotificationCenter::defaultCenter().post(
        name, nullptr, object.isValid() ? QVariantMap{{QStringLiteral("object"), object}} : QVariantMap());
}

} // namespace ovane::chrometest
