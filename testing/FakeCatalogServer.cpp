/*
 * Fills the fixture pages with the addresses of local servers and installs them as fixed replies.
 * The constructor takes the origins from the servers first, because the pages name them, and then
 * gives the plain and the HTTPS catalog the same table of replies. followLink() builds a changed
 * catalog page from the fixture and installs it on both through setCatalogPage(), replacing the
 * one served so far.
 */
#include "testing/FakeCatalogServer.h"

#include "testing/TestCertificates.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <stdexcept>

namespace zuno::testing {

namespace {

// Each occurrence in a fixture is replaced as plain text, so the fixtures must spell these marks
// exactly so.
const QString kPlaceholderCatalog = QStringLiteral("{{CATALOG}}");
const QString kPlaceholderForeign = QStringLiteral("{{FOREIGN}}");

// A page of testing/fixtures/catalog with the origins filled in.
QByteArray fixture(const QString &name, const QString &catalogOrigin, const QString &foreignOrigin)
{
    QFile file(QStringLiteral(ZUNO_CATALOG_FIXTURES "/") + name);
    // A missing file stops the set-up at once instead of letting a test run against an empty page.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing catalog fixture " + name.toStdString());
    return QString::fromUtf8(file.readAll())
        .replace(kPlaceholderCatalog, catalogOrigin)
        .replace(kPlaceholderForeign, foreignOrigin)
        .toUtf8();
}

QString originOf(const QUrl &url)
{
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString();
}

FakeHttpServer::Reply reply(int status, const QByteArray &contentType, const QByteArray &body)
{
    FakeHttpServer::Reply reply;
    reply.status = status;
    reply.contentType = contentType;
    reply.body = body;
    return reply;
}

} // namespace

QString FakeCatalogServer::storePagePath()
{
    return QStringLiteral("/WebObjects/MZFinance.woa/wa/associateVPPUserWithITSAccount");
}

QString FakeCatalogServer::markerColor()
{
    // As the fixture's marker block has it.
    return QStringLiteral("#ff00ff");
}

FakeCatalogServer::FakeCatalogServer()
{
    m_secure.enableTls(TestCertificates().selfSignedServer());
    // The HTTPS catalog serves pages filled with this plain HTTP origin too, so an absolute
    // address in them leads to the plain server.
    const QString catalogOrigin = originOf(m_catalog.url(QStringLiteral("/")));
    const QString foreignOrigin = originOf(m_foreign.url(QStringLiteral("/")));
    const auto page = [&](const QString &name) {
        return reply(200, "text/html; charset=utf-8", fixture(name, catalogOrigin, foreignOrigin));
    };

    // The catalog's own pages and resources, over HTTP and HTTPS alike.
    const QList<std::pair<QString, FakeHttpServer::Reply>> catalogRoutes = {
        {QStringLiteral("/ovane2/index.html"), page(QStringLiteral("index.html"))},
        {QStringLiteral("/ovane2/partial.html"), page(QStringLiteral("partial.html"))},
        {QStringLiteral("/ovane2/frame.html"), page(QStringLiteral("frame.html"))},
        {QStringLiteral("/ovane2/policies.xml"), reply(200, "text/xml", "<policies/>")},
        {QStringLiteral("/ovane2/reloaded.html"), reply(200, "text/html", "<html>reloaded</html>")},
        {QStringLiteral("/ovane2/ovresource/policy/id/12"),
         reply(200, "text/xml", fixture(QStringLiteral("ovresource.plist"), catalogOrigin, foreignOrigin))},
        {QStringLiteral("/ovane2/ovresource/policy/id/13"), reply(404, "text/html", "<html>gone</html>")},
        {QStringLiteral("/ovane2/ovresource/policy/id/14"), reply(200, "text/plain", "maintenance")},
        {QStringLiteral("/ovane2/ovresource/cleanup"), reply(200, "text/plain", "")},
        {QStringLiteral("/ovane2/ovresource/username"), reply(200, "text/plain", "demo-user")},
    };
    // The two kinds of server take different reply types, so each answer is carried over by hand:
    // body and status through answer(), the content type as the only header set here.
    for (const auto &[path, answer] : catalogRoutes) {
        m_catalog.setReply(path, answer);
        HttpTestServer::Exchange exchange = HttpTestServer::answer(answer.body, answer.status);
        exchange.headers = {{"Content-Type", answer.contentType}};
        m_secure.setExchange(path, exchange);
    }
    // The login page and the route that never answers are set on the plain catalog alone.
    m_catalog.setReply(QStringLiteral("/ovane2/login.html"), page(QStringLiteral("login.html")));
    FakeHttpServer::Reply hang;
    hang.hang = true;
    m_catalog.setReply(QStringLiteral("/hang"), hang);

    // The frame comes from the same fixture as the catalog's own, so a difference in what the two
    // frames can do stems from their origin.
    m_foreign.setReply(QStringLiteral("/foreign.html"), page(QStringLiteral("foreign.html")));
    m_foreign.setReply(QStringLiteral("/foreign-login.html"), page(QStringLiteral("foreign-login.html")));
    m_foreign.setReply(QStringLiteral("/frame.html"), page(QStringLiteral("frame.html")));
    m_foreign.setReply(storePagePath(), page(QStringLiteral("store.html")));
}

void FakeCatalogServer::setCatalogPage(const QByteArray &html)
{
    // Both catalogs get the page, so that a test sees the same one over HTTP and HTTPS.
    const FakeHttpServer::Reply page = reply(200, "text/html; charset=utf-8", html);
    m_catalog.setReply(QStringLiteral("/ovane2/index.html"), page);
    HttpTestServer::Exchange exchange = HttpTestServer::answer(html);
    exchange.headers = {{"Content-Type", page.contentType}};
    m_secure.setExchange(QStringLiteral("/ovane2/index.html"), exchange);
}

// The link is wrapped in a JSON array, which supplies the quotes and escapes: the script reads
// element 0 of ["..."]. In a script's string "<\/" means the same as "</". The added script keeps
// the page's own reloadPolicyXML() and calls it after a synchronous request for reloaded.html, so
// the log shows that request before those of the reload.
void FakeCatalogServer::followLink(const QString &link)
{
    // The link as a script's string literal; "</" would end the script element.
    const QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{link}).toJson(QJsonDocument::Compact))
                                .replace(QStringLiteral("</"), QStringLiteral("<\\/"));
    // A click anywhere on the page lands on the anchor, which lies transparent over it all.
    const QString script =
        QStringLiteral(
            R"(<a id="followedLink" style="position:fixed;left:0;top:0;right:0;bottom:0;z-index:10"></a>
<script>
(function () {
  document.getElementById('followedLink').setAttribute('href', %1[0]);
  var reload = window.reloadPolicyXML;
  window.reloadPolicyXML = function () {
    var request = new XMLHttpRequest();
    request.open('GET', 'reloaded.html', false);
    request.send();
    reload();
  };
})();
</script>
</body>)")
            .arg(literal);
    const QString origin = originOf(m_catalog.url(QStringLiteral("/")));
    // Starts from the fixture, not from the page now served, so a second call replaces the earlier
    // anchor instead of stacking another on it.
    const QString page = QString::fromUtf8(
        fixture(QStringLiteral("index.html"), origin, originOf(m_foreign.url(QStringLiteral("/")))));
    // The inserted text ends with "</body>" itself, so the element is still closed. The text is
    // put in before that tag, at the end of the body, where a function defined further up already
    // exists to be wrapped.
    setCatalogPage(QString(page).replace(QStringLiteral("</body>"), script).toUtf8());
}

QString FakeCatalogServer::vrqURL() const
{
    return m_catalog.url(QStringLiteral("/")).toString().chopped(1);
}

QString FakeCatalogServer::secureVrqURL() const
{
    return m_secure.httpsUrl(QStringLiteral("/")).toString().chopped(1);
}

} // namespace zuno::testing
