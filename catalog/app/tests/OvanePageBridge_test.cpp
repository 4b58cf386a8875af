// The catalog page's bridge without a web engine: the page's calls as the relay delivers them,
// the script texts the application runs in the page, the catalog origin and the login
// detection's reducer.
#include "catalog/app/CatalogOrigin.h"
#include "catalog/app/CertificatePolicy.h"
#include "catalog/app/LoginDetector.h"
#include "catalog/app/OvaneClientPreferences.h"
#include "catalog/app/OvanePageScripts.h"
#include "catalog/app/OvaneWebscriptHelper.h"
#include "catalog/sdk/OVPlugin.h"
#include "core/NSURLRequestWithIgnoreSSL.h"
#include "testing/TempRoot.h"
#include "testing/catalog/FakeAppServices.h"

#include <QJsonArray>
#include <gtest/gtest.h>
#include <limits>

using namespace ovane;

namespace {

TEST(OvanePageCalls, reachTheControllerWithScriptNumbersAsInt32)
{
    struct Case {
        const char *message;
        bool accepted;
        qint64 badge;
        QRectF rect;
    };
    const QRectF none;
    const Case cases[] = {
        {R"({"name":"updateBadgeNumber_","args":[7]})", true, 7, none},
        {R"({"name":"updateBadgeNumber_","args":[-3.9]})", true, -3, none},
        {R"({"name":"updateBadgeNumber_","args":[4294967297]})", true, 1, none},
        {R"({"name":"updateBadgeNumber_","args":["12"]})", true, 0, none},
        {R"({"name":"updateBadgeNumber_","args":[]})", true, 0, none},
        {R"({"name":"setRectX_Y_Width_Height_","args":[1,2.5,30,-40]})", true, 99, QRectF(1, 2, 30, -40)},
        {R"({"name":"setRectX_Y_Width_Height_","args":[1]})", true, 99, QRectF(1, 0, 0, 0)},
        // No daemon link: nothing happens, but the name is one of the page's.
        {R"({"name":"updateBadgeAndNotifications","args":[]})", true, 99, none},
        {R"({"name":"userLoggedIn_","args":["jdoe"]})", true, 99, none},
        // Anything else of either object, and malformed messages, do nothing.
        {R"({"name":"setBadgeQty","args":[5]})", false, 99, none},
        {R"({"name":"deleteLater","args":[]})", false, 99, none},
        {R"({"name":"objectName","args":[]})", false, 99, none},
        {R"({"name":"updateBadgeNumber:","args":[5]})", false, 99, none},
        {R"({"args":[5]})", false, 99, none},
        {R"(["updateBadgeNumber_",5])", false, 99, none},
        {"not json", false, 99, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        zuno::testing::FakeAppServices services;
        services.badge = 99;
        EXPECT_EQ(OvanePageCall::dispatchMessage(QString::fromUtf8(c.message)), c.accepted);
        EXPECT_EQ(services.badge, c.badge);
        EXPECT_EQ(services.lastClickedOnImage, c.rect);
        EXPECT_TRUE(services.username.isNull());
    }
}

TEST(OvanePageCalls, numbersThatAreNotFiniteCountAsZero)
{
    EXPECT_EQ(OvanePageCall::toInt32(QJsonValue(std::numeric_limits<double>::infinity())), 0);
    EXPECT_EQ(OvanePageCall::toInt32(QJsonValue(std::numeric_limits<double>::quiet_NaN())), 0);
    EXPECT_EQ(OvanePageCall::toInt32(QJsonValue(2147483648.0)), std::numeric_limits<qint32>::min());
    EXPECT_EQ(OvanePageCall::toInt32(QJsonValue(-2147483649.0)), std::numeric_limits<qint32>::max());
    EXPECT_EQ(OvanePageCall::toInt32(QJsonValue(true)), 0);
    EXPECT_EQ(OvanePageCall::toInt32(QJsonValue()), 0);
}

TEST(OvanePageCalls, doNothingWithoutAController)
{
    ovane::AppServices *previous = ovane::AppServices::instance();
    ovane::AppServices::setInstance(nullptr);
    EXPECT_TRUE(OvanePageCall::dispatch(OvanePageCall::UpdateBadgeNumber, QJsonArray{3}));
    EXPECT_TRUE(OvanePageCall::dispatch(OvanePageCall::UserLoggedIn, QJsonArray{"jdoe"}));
    EXPECT_TRUE(OvanePageCall::dispatch(OvanePageCall::SetRect, QJsonArray{1, 2, 3, 4}));
    ovane::AppServices::setInstance(previous);
}

TEST(OvanePageScripts, searchTextIsEncodedInOrder)
{
    const struct {
        QString text;
        QString script;
    } cases[] = {
        {QStringLiteral("a\"b<c>"), QStringLiteral("search(\"a&#x27;b&#x3c;c&#x3e;\");")},
        {QStringLiteral("it's"), QStringLiteral("search(\"it&#x27;s\");")},
        {QStringLiteral("a\\b"), QStringLiteral("search(\"a\\\\b\");")},
        {QStringLiteral("&#x3c;"), QStringLiteral("search(\"&#x3c;\");")},
        {QStringLiteral("%1 %2"), QStringLiteral("search(\"%1 %2\");")},
        {QString(), QStringLiteral("search(\"\");")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(searchScript(c.text), c.script);
    }
    EXPECT_EQ(clearSearchScript(), QStringLiteral("clearSearch();"));
    EXPECT_EQ(reloadPolicyXMLScript(), QStringLiteral("reloadPolicyXML();"));
}

TEST(OvanePageScripts, entityTypeCannotEndItsLiteral)
{
    const struct {
        QString type;
        QString literal;
    } cases[] = {
        {QStringLiteral("policy"), QStringLiteral("\"policy\"")},
        {QStringLiteral("a\"b"), QStringLiteral("\"a\\\"b\"")},
        {QStringLiteral("a\\\"); alert(1); //"), QStringLiteral("\"a\\\\\\\"); alert(1); //\"")},
        {QStringLiteral("a\rb\nc"), QStringLiteral("\"a\\rb\\nc\"")},
        {QStringLiteral("a") + QChar(0x2028) + QChar(0x2029), QStringLiteral("\"a\\u2028\\u2029\"")},
        {QStringLiteral("caf\u00e9 \u65e5\u672c"), QStringLiteral("\"caf\u00e9 \u65e5\u672c\"")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        EXPECT_EQ(jsStringLiteral(c.type), c.literal);
    }
    EXPECT_EQ(showEntityScript(12, QStringLiteral("policy"), -4),
              QStringLiteral("showEntity(\"12\", \"policy\");markNotificationAsRead(\"-4\");"));
}

TEST(CatalogOrigins, compareSchemeHostAndPort)
{
    const CatalogOrigin catalog(QUrl(QStringLiteral("https://Catalog.Example.com:443/ovane2/")));
    const struct {
        const char *url;
        bool same;
    } cases[] = {
        {"https://catalog.example.com/index.html", true},
        {"HTTPS://CATALOG.EXAMPLE.COM:443/x", true},
        {"https://user:secret@catalog.example.com/x", true},
        {"https://catalog.example.com./x", false},
        {"http://catalog.example.com/x", false},
        {"https://catalog.example.com:8443/x", false},
        {"https://evil.catalog.example.com/x", false},
        {"https://catalog.example.com.evil.com/x", false},
        {"about:blank", false},
        {"data:text/html,hi", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(catalog.matches(QUrl(QString::fromUtf8(c.url))), c.same);
    }
    EXPECT_EQ(catalog.serialized(), QStringLiteral("https://catalog.example.com"));

    const CatalogOrigin v6(QUrl(QStringLiteral("http://[::1]:8080/ovane2")));
    EXPECT_TRUE(v6.matches(QUrl(QStringLiteral("http://[0:0::1]:8080/index.html"))));
    EXPECT_FALSE(v6.matches(QUrl(QStringLiteral("http://[::1]/index.html"))));
    EXPECT_EQ(v6.serialized(), QStringLiteral("http://[::1]:8080"));
    EXPECT_EQ(CatalogOrigin(QUrl(QStringLiteral("http://127.0.0.1:80"))).serialized(),
              QStringLiteral("http://127.0.0.1"));

    EXPECT_FALSE(CatalogOrigin().matches(QUrl()));
    EXPECT_FALSE(CatalogOrigin(QUrl(QStringLiteral("relative/path"))).isValid());
}

TEST(LoginDetection, reportsASignedInUserOnce)
{
    const QVariant main(ZUNO_OVANE_MAIN_PAGE);
    const QVariant other(ZUNO_OVANE_NOT_MAIN_OR_LOGIN_PAGE);
    struct Answer {
        QVariant result;
        QString report;
        bool setEmpty;
    };
    const struct {
        const char *name;
        QList<Answer> answers;
    } cases[] = {
        {"login then the catalog page",
         {{QStringLiteral("j"), {}, false},
          {QStringLiteral("jdoe"), {}, false},
          {main, QStringLiteral("jdoe"), false},
          {main, {}, false},
          {other, {}, false}}},
        {"the catalog page without a login", {{main, {}, true}, {main, {}, false}}},
        {"other pages do nothing", {{other, {}, false}, {other, {}, false}, {main, {}, true}}},
        {"an empty form", {{QStringLiteral(""), {}, false}, {main, {}, true}}},
        {"no text counts as none", {{QVariant(42), {}, false}, {QVariant(), {}, false}, {main, {}, true}}},
        {"the other marker keeps the pending name",
         {{QStringLiteral("jdoe"), {}, false}, {other, {}, false}, {main, QStringLiteral("jdoe"), false}}},
        {"a later login is reported too",
         {{main, {}, true}, {QStringLiteral("amy"), {}, false}, {main, QStringLiteral("amy"), false}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LoginDetector detector;
        QString loggedIn;
        for (const Answer &answer : c.answers) {
            const LoginDetector::Step step = detector.feed(answer.result, loggedIn);
            EXPECT_EQ(step.report, answer.report);
            EXPECT_EQ(step.report.isNull(), answer.report.isNull());
            EXPECT_EQ(step.setEmptyUsername, answer.setEmpty);
            if (!step.report.isNull())
                loggedIn = step.report;
            if (step.setEmptyUsername)
                loggedIn = QLatin1String("");
        }
    }
    EXPECT_EQ(loginDetectionScript(),
              QStringLiteral("var isLoginPage = document.forms['loginForm'];var isMainPage = "
                             "document.getElementById('appContainer');if (isLoginPage) {  "
                             "document.forms['loginForm']['username'].value;} else if (isMainPage) {  "
                             "'com.zunosoftware.osxovane.isMainPage';} else {  "
                             "'com.zunosoftware.osxovane.notMainPageOrLoginPage';}"));
}

TEST(UntrustedCertificates, areAcceptedOnlyForTheCatalogHostWhileItIsSelected)
{
    const QString server = QStringLiteral("https://Catalog.Example.com:8443/");
    const struct {
        QString plugin;
        bool preference;
        QString host;
        bool allowed;
    } cases[] = {
        {ZUNO_OVANE_PLUGIN_ID, true, QStringLiteral("catalog.example.com"), true},
        {ZUNO_OVANE_PLUGIN_ID, true, QStringLiteral("CATALOG.example.COM"), true},
        {ZUNO_OVANE_PLUGIN_ID, false, QStringLiteral("catalog.example.com"), false},
        {QStringLiteral("com.example.other"), true, QStringLiteral("catalog.example.com"), false},
        {QString(), true, QStringLiteral("catalog.example.com"), false},
        {ZUNO_OVANE_PLUGIN_ID, true, QStringLiteral("evil.catalog.example.com"), false},
        {ZUNO_OVANE_PLUGIN_ID, true, QStringLiteral("example.com"), false},
        {ZUNO_OVANE_PLUGIN_ID, true, QStringLiteral("catalog.example.com."), false},
        {ZUNO_OVANE_PLUGIN_ID, true, QString(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host.toStdString() + " " + c.plugin.toStdString());
        EXPECT_EQ(CertificatePolicy::allows(c.plugin, c.preference, server, c.host), c.allowed);
    }
    EXPECT_FALSE(CertificatePolicy::allows(ZUNO_OVANE_PLUGIN_ID, true, QString(), QString()));
    EXPECT_FALSE(CertificatePolicy::allows(ZUNO_OVANE_PLUGIN_ID, true, QStringLiteral("http://127.0.0.1"),
                                           QStringLiteral("localhost")));
}

TEST(UntrustedCertificates, theCoreHookAsksTheInstalledPolicy)
{
    namespace ssl = zuno::core::NSURLRequestWithIgnoreSSL;
    // An accepted certificate is logged: to a log of the test's own, below its root.
    const zuno::testing::ScopedTempRoot root;
    AppServices::resetLogger();
    zuno::testing::FakeAppServices services;
    services.pluginList
        << ovane::OVPlugin::initWithDictionary({{"title", "Catalog"}, {"id", ZUNO_OVANE_PLUGIN_ID}})
        << ovane::OVPlugin::initWithDictionary({{"title", "Other"}, {"id", "com.example.other"}});
    auto preferences = std::make_shared<OvaneClientPreferences>();
    preferences->setVrqPreferences(
        QVariantMap{{"vrq_url", "https://127.0.0.1:8443/"}, {"allowInvalidCertificate", true}});

    EXPECT_FALSE(ssl::allowsAnyHTTPSCertificateForHost(QStringLiteral("127.0.0.1")));
    CertificatePolicy::install(preferences);
    EXPECT_TRUE(ssl::allowsAnyHTTPSCertificateForHost(QStringLiteral("127.0.0.1")));
    EXPECT_FALSE(ssl::allowsAnyHTTPSCertificateForHost(QStringLiteral("localhost")));
    services.currentRow = 1;
    EXPECT_FALSE(ssl::allowsAnyHTTPSCertificateForHost(QStringLiteral("127.0.0.1")));
    // The decision, once installed, wins over the plain switch.
    ssl::setAllowInvalidCert(true);
    EXPECT_FALSE(ssl::allowsAnyHTTPSCertificateForHost(QStringLiteral("127.0.0.1")));
    ssl::setAllowInvalidCert(false);

    ssl::setHostDecision({});
    EXPECT_FALSE(ssl::allowsAnyHTTPSCertificateForHost(QStringLiteral("127.0.0.1")));
    AppServices::resetLogger();
}

} // namespace
