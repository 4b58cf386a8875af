#pragma once
// The toolbar's back, forward and home buttons for the plug-in shown in the content area.
// A plug-in without an address enables all three; for a web plug-in its web view's loading
// reports set them. Home always also retries the items that wait for a volume-purchase
// invitation. Main thread.

#include "catalog/app/OVToolbarItem.h"

#include <memory>

class QToolButton;

namespace ovane {

class OVPluginProtocol;

class OVToolbarNavigationView : public OVToolbarItem {
    Q_OBJECT
public:
    static inline const QString ItemIdentifier = QStringLiteral("Navigation Toolbar Item Identifier");

    OVToolbarNavigationView();
    ~OVToolbarNavigationView() override;

    QToolButton *back() const { return m_back; }
    QToolButton *forward() const { return m_forward; }
    QToolButton *home() const { return m_home; }
    std::shared_ptr<OVPluginProtocol> currentPlugin() const { return m_currentPlugin.lock(); }

    void backPressed();
    void forwardPressed();
    void homePressed();
    void selectedCellChanged();
    // A web view's loading report: whether it can go back and forward.
    void monitorWebStatus(bool canGoBack, bool canGoForward);

private:
    QToolButton *m_back;
    QToolButton *m_forward;
    QToolButton *m_home;
    std::weak_ptr<OVPluginProtocol> m_currentPlugin;
};

} // namespace ovane
