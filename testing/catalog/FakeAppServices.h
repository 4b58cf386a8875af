#pragma once
// The catalog application's services for tests, before and beside the real controller: it
// installs itself as ovane::AppServices::instance() while it lives, records what is asked of
// it and answers with values the test sets. The dialog panel is the real one, made on the
// first dialog_panel() call, which must come from the main thread of a QApplication ("gui"
// tests). Header only: a test that uses it links OvaneSDK.

#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/DialogPanelController.h"
#include "catalog/sdk/OVMainPluginInterface.h"
#include "catalog/sdk/OVStatusItemInterface.h"
#include "catalog/sdk/OVToolbarDelegateInterface.h"

#include <QMap>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>

namespace zuno::testing {

// What the catalog engine told the status item; callable from any thread.
class FakeStatusItem : public ovane::OVStatusItemInterface {
public:
    void updateLabel(const QString &text) override
    {
        record([&] { m_labels << text; });
    }
    void startIndicatorWithInfo(const QVariantMap &info) override
    {
        record([&] { m_indicators << info; });
    }
    void stopIndicatorAndClearLabel(bool clearLabel) override
    {
        record([&] { m_stops << clearLabel; });
    }
    void startListeningForWebStatus() override { ++webStatusListens; }

    QStringList labels() const { return copy(m_labels); }
    QList<QVariantMap> indicators() const { return copy(m_indicators); }
    QList<bool> stops() const { return copy(m_stops); }
    std::atomic<int> webStatusListens{0};

private:
    template <typename F> void record(F change)
    {
        std::lock_guard lock(m_mutex);
        change();
    }
    template <typename T> T copy(const T &value) const
    {
        std::lock_guard lock(m_mutex);
        return value;
    }
    mutable std::mutex m_mutex;
    QStringList m_labels;
    QList<QVariantMap> m_indicators;
    QList<bool> m_stops;
};

class FakeToolbarDelegate : public ovane::OVToolbarDelegateInterface {
public:
    ovane::OVStatusItemInterface *itunesToolBarItem() override { return &statusItem; }
    FakeStatusItem statusItem;
};

// The main catalog plug-in: counts reloads and refreshes, keeps the pages it was asked to load.
class FakeMainPlugin : public ovane::OVMainPluginInterface {
public:
    void reloadPolicyXML() override { ++reloads; }
    void loadWebpage(const QString &address) override
    {
        std::lock_guard lock(m_mutex);
        m_pages << address;
    }
    void navigationControlRefreshWebView() override { ++refreshes; }

    QStringList pages() const
    {
        std::lock_guard lock(m_mutex);
        return m_pages;
    }
    std::atomic<int> reloads{0};
    std::atomic<int> refreshes{0};

private:
    mutable std::mutex m_mutex;
    QStringList m_pages;
};

class FakeAppServices : public ovane::AppServices {
public:
    FakeAppServices() : m_previous(instance()) { setInstance(this); }
    ~FakeAppServices() override
    {
        m_panel.reset();
        setInstance(m_previous);
    }

    std::shared_ptr<ovane::ZUNOBinaryCommunication> zunoBinaryCommunication() override { return link; }
    QString getOvaneResourceURL() override { return resourceURL; }
    QString getOvaneURL(bool withClientParameters) override
    {
        return withClientParameters ? ovaneURL : ovaneShortURL;
    }
    QString appTitle() override { return title.isNull() ? AppServices::appTitle() : title; }
    QImage imageNamed(const QString &name) override
    {
        return images.contains(name) ? images.value(name) : AppServices::imageNamed(name);
    }
    ovane::DialogPanelController *dialog_panel() override
    {
        if (!m_panel)
            m_panel = std::make_unique<ovane::DialogPanelController>(*this);
        return m_panel.get();
    }
    void dialogPanelDeactivated() override { ++panelDeactivations; }
    ovane::OVToolbarDelegateInterface *toolbarDelegate() override { return &toolbar; }
    std::shared_ptr<ovane::OVPlugin> installerQueuePlugin() override { return queuePane; }
    std::shared_ptr<ovane::OVMainPluginInterface> ovanePlugin() override { return mainPlugin; }
    bool applicationShouldTerminate(QObject *) override
    {
        ++terminateQuestions;
        return terminateAnswer;
    }
    bool disablePolicyTermination() override { return policyTerminationDisabled; }
    void processPendingTasksWaitingForVpp() override { ++vppRetries; }
    void requestEnableUserLevelMdm() override { ++userLevelMdmRequests; }

    QWidget *window() override { return mainWindow; }
    QWidget *view() override { return mainView; }
    QWidget *rightView() override { return rightPane; }
    QWidget *leftTableView() override { return nullptr; }
    QAction *showDownloads() override { return showDownloadsItem; }
    QAction *openInBrowser() override { return nullptr; }
    void setSearchBar(QWidget *searchField) override { searchBar = searchField; }

    void setLastClickedOnImage(const QRectF &rect) override { lastClickedOnImage = rect; }
    QString loggedInUsername() override { return username; }
    void setLoggedInUsername(const QString &name) override { username = name; }

    QList<std::shared_ptr<ovane::OVPluginProtocol>> plugins() override { return pluginList; }
    std::shared_ptr<ovane::OVPluginProtocol> pluginForRow(int row) override
    {
        return row >= 0 && row < pluginList.size() ? pluginList.at(row) : nullptr;
    }
    std::shared_ptr<ovane::OVPluginProtocol> currentPlugin() override { return pluginForRow(currentRow); }
    void setCurrentPlugin(int row) override { currentRow = row; }
    void addPlugin(std::shared_ptr<ovane::OVPluginProtocol> plugin) override { pluginList << plugin; }
    void removePlugin(const std::shared_ptr<ovane::OVPluginProtocol> &plugin) override
    {
        pluginList.removeAll(plugin);
    }
    void addBackgroundedPlugin(std::shared_ptr<ovane::OVPluginProtocol> plugin) override
    {
        backgrounded << plugin;
    }
    QVariantMap pluginPriorityDictionary() override { return priorities; }
    void setPluginPriority(const QString &pluginID, const QVariant &priority) override
    {
        priorities.insert(pluginID, priority);
    }
    void loadWebpageInCurrentPlugin(const QString &address) override { currentPluginPages << address; }
    void handleOvaneLink(const QString &link) override { ovaneLinks << link; }

    qint64 badgeQty() override { return badge; }
    void setBadgeQty(qint64 quantity) override { badge = quantity; }
    void addBadgeQty(qint64 quantity) override { badge += quantity; }
    void updateDockTile() override { ++dockTileUpdates; }

    // Answers; set them before the code under test runs.
    std::shared_ptr<ovane::ZUNOBinaryCommunication> link;
    QString resourceURL = QStringLiteral("https://vrq.example.test/ovane2/");
    QString ovaneURL = QStringLiteral("https://vrq.example.test/ovane2/index.html?localUsername=tester");
    QString ovaneShortURL = QStringLiteral("https://vrq.example.test/ovane2/index.html");
    QString title; // null: the application's own title
    QMap<QString, QImage> images;
    std::shared_ptr<ovane::OVPlugin> queuePane;
    std::shared_ptr<FakeMainPlugin> mainPlugin = std::make_shared<FakeMainPlugin>();
    FakeToolbarDelegate toolbar;
    bool terminateAnswer = true;
    QWidget *rightPane = nullptr; // the window's right-hand pane; not owned
    bool policyTerminationDisabled = false;
    // The window, its main view and the menu item "Show Downloads"; not owned.
    QWidget *mainWindow = nullptr;
    QWidget *mainView = nullptr;
    QAction *showDownloadsItem = nullptr;

    // What was asked.
    std::atomic<int> panelDeactivations{0};
    std::atomic<int> terminateQuestions{0};
    std::atomic<int> vppRetries{0};
    std::atomic<int> userLevelMdmRequests{0};
    std::atomic<int> dockTileUpdates{0};
    QWidget *searchBar = nullptr;
    QRectF lastClickedOnImage;
    QString username;
    QList<std::shared_ptr<ovane::OVPluginProtocol>> pluginList;
    QList<std::shared_ptr<ovane::OVPluginProtocol>> backgrounded;
    int currentRow = 0;
    QVariantMap priorities;
    QStringList currentPluginPages;
    QStringList ovaneLinks; // main thread
    qint64 badge = 0;

private:
    ovane::AppServices *m_previous;
    std::unique_ptr<ovane::DialogPanelController> m_panel;
};

} // namespace zuno::testing
