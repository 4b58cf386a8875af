#pragma once
// The main catalog plug-in as the catalog engine reaches it: the page's item list, pages
// loaded on request, and the refresh after an inventory. Callable from any thread.

#include <QString>

namespace ovane {

class OVMainPluginInterface {
public:
    virtual ~OVMainPluginInterface() = default;

    // The catalog page reloads its item list.
    virtual void reloadPolicyXML() = 0;
    // Loads address in the plug-in's web view.
    virtual void loadWebpage(const QString &address) = 0;
    // Loads the plug-in's main page again.
    virtual void navigationControlRefreshWebView() = 0;
};

} // namespace ovane
