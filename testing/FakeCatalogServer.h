#pragma once
// The management server's catalog for tests of the catalog application: the catalog page,
// its login flow and the items' resources on one origin (the catalog's), a second origin for
// foreign pages and frames, and the catalog page over HTTPS with a self-signed certificate.
// Composed of the kit's servers: two FakeHttpServers and an HttpTestServer. The pages are the
// files of testing/fixtures/catalog/; every request is recorded by its server.
//
// Routes of the catalog origin (and, but for the login flow, of the HTTPS one):
//   /ovane2/index.html     the catalog page (below), whatever the query
//   /ovane2/login.html     a form "loginForm" with a field "username", sent to index.html
//   /ovane2/partial.html   what the catalog page fetches once it has loaded
//   /ovane2/frame.html     a frame of the catalog's own (the same page as the foreign frame)
//   /ovane2/policies.xml   what the page's reloadPolicyXML() asks for, synchronously
//   /ovane2/reloaded.html  what it asks for besides once followLink() was called
//   /ovane2/ovresource/policy/id/12  the item's name ("Demo policy") and icon, a property list;
//                          id 13 answers 404, id 14 a body that is no property list
//   /ovane2/ovresource/cleanup       200
//   /ovane2/ovresource/username      "demo-user", whatever the query (the agent's look-up of
//                          the user signed in to the catalog, "?uuid=<the machine's UUID>")
//   /hang                  taken and never answered
// Routes of the foreign origin: /foreign.html (tries every way to the bridge when it loads,
// carries an ovane link), /foreign-login.html (a "loginForm" sent to the catalog page), /frame.html
// (the catalog page's foreign frame) and the store's account page (storePagePath()).
//
// The catalog page has an element "appContainer" and a marker block of markerColor(), 64 by 64
// pixels in the bottom right corner of its view, that takes no clicks; the page functions search(s),
// clearSearch(), showEntity(id, type), markNotificationAsRead(id) and reloadPolicyXML() append to
// window.__calls; ovane links to a policy, a profile, an app, a book and a patch at its top (40 pixels each);
// a frame of the foreign origin ("foreignFrame") and one of its own ("ownFrame"). Each frame
// posts {origin, helper, plugin, qt (the types it sees), asked} to the page when it loads, and
// again after trying every way to the bridge when the page's askFrame(id, n) asks it; the
// page collects the messages in window.__frames.
//
// It serves on the thread that made it (the HTTPS side on a thread of its own), while that
// thread runs its event loop (waitUntil).

#include "testing/FakeHttpServer.h"
#include "testing/HttpTestServer.h"

#include <QString>
#include <QUrl>

namespace zuno::testing {

class FakeCatalogServer {
public:
    FakeCatalogServer();
    FakeCatalogServer(const FakeCatalogServer &) = delete;
    FakeCatalogServer &operator=(const FakeCatalogServer &) = delete;

    // vrq_url of the catalog, "http://127.0.0.1:<port>", and of the HTTPS catalog,
    // "https://127.0.0.1:<port>", without a slash at the end (the client tool writes one; the
    // URL builder joins "ovane2/..." with one "/" either way).
    QString vrqURL() const;
    QString secureVrqURL() const;
    // Addresses on each origin.
    QUrl catalogURL(const QString &pathAndQuery) const { return m_catalog.url(pathAndQuery); }
    QUrl foreignURL(const QString &pathAndQuery) const { return m_foreign.url(pathAndQuery); }
    QUrl secureURL(const QString &pathAndQuery) const { return m_secure.httpsUrl(pathAndQuery); }

    FakeHttpServer &catalog() { return m_catalog; }
    FakeHttpServer &foreign() { return m_foreign; }
    HttpTestServer &secure() { return m_secure; }

    // The path of the store's page for linking a volume-purchase account, on the foreign origin.
    static QString storePagePath();
    // The colour of the catalog page's marker block ("#rrggbb"), which shows where the page
    // lies on screen.
    static QString markerColor();

    // From now on the catalog page (HTTP and HTTPS) lies under an anchor to link, so that a
    // click anywhere on it follows the link as a user's click on a link does (the browser
    // engine follows a link of another scheme only on a user's action, never on a script's),
    // and its reloadPolicyXML() also fetches /ovane2/reloaded.html, so that a request log
    // shows the reload.
    void followLink(const QString &link);

private:
    void setCatalogPage(const QByteArray &html);

    FakeHttpServer m_catalog;
    FakeHttpServer m_foreign;
    HttpTestServer m_secure;
};

} // namespace zuno::testing
