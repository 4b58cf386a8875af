// The agent's directory-user lookup as the catalog side makes it: the user name of this
// computer from "<vrq>ovane2/ovresource/username?uuid=<hardware UUID>" over HTTPS.
#include "agent/ZUNONetworking/ZUNOHTTPRequest.h"
#include "agent/ZUNONetworking/ZUNONetworkingException.h"
#include "agent/ZUNOURLConnectionCategories/NSURLRequestZUNO.h"
#include "support/ZUNOHardwareIdentification.h"
#include "testing/HttpTestServer.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

using namespace zuno::agent;
using zuno::testing::HttpTestServer;

// Runs the same lookup twice against a self-signed server, each time with a new request: the
// permission given to the first must not carry over to the second.
TEST(UserNameLookup, AnswersOverHttpsOnlyWhenTheCertificateIsAllowed)
{
    const zuno::testing::ScopedTempRoot root;
    root.writeFile(QStringLiteral("etc/machine-id"), "0123456789abcdef0123456789abcdef\n");
    const zuno::testing::TestCertificates certificates;
    HttpTestServer server;
    server.enableTls(certificates.selfSignedServer());
    HttpTestServer::Exchange exchange;
    exchange.body = "user1";
    server.setExchange(QStringLiteral("/ovane2/ovresource/username"), exchange);

    const QString uuid = zuno::support::ZUNOHardwareIdentification::getHardwareUUID();
    ASSERT_FALSE(uuid.isEmpty());
    const QString vrqUrl = server.httpsUrl(QStringLiteral("/")).toString();
    // The path is appended below without a leading slash, so the base must end in one.
    ASSERT_TRUE(vrqUrl.endsWith(QLatin1Char('/')));
    const QUrl url(vrqUrl + QStringLiteral("ovane2/ovresource/username?uuid=") + uuid);

    for (const bool allowInvalidCert : {true, false}) {
        SCOPED_TRACE(allowInvalidCert ? "allowed" : "not allowed");
        ZUNOHTTPRequest request;
        request.setUrl(url);
        request.setAllowInvalidCert(allowInvalidCert);
        try {
            const QByteArray name = request.submitRequest().responseData();
            // Reached only when the run returned an answer, so a success in the round without
            // permission fails here; the handler below catches the opposite case.
            EXPECT_TRUE(allowInvalidCert);
            EXPECT_EQ(name, "user1");
        } catch (const ZUNONetworkingException &exception) {
            EXPECT_FALSE(allowInvalidCert) << exception.reason().toStdString();
        }
    }
    ASSERT_FALSE(server.requests().isEmpty());
    // The first request logged comes from the allowed round, and shows that the query reached the
    // server unchanged.
    EXPECT_EQ(server.requests().first().pathAndQuery, "/ovane2/ovresource/username?uuid=" + uuid);
    // The switch is static and outlives the requests, so it is put back for whatever test runs
    // next.
    NSURLRequestZUNO::setAllowInvalidCert(false);
}
