// The server client against a test server, as a host uses it: the credential check over
// HTTPS with a certificate the process trusts, then the configuration document fetched,
// read and looked up, and the same document read straight from its URL over HTTP.

#include "server/ZDMBrenic.h"
#include "server/ZUNOUrlBuilder.h"
#include "server/ZUNOValidateVRQUserPwd.h"
#include "server/tests/ZDMTestSupport.h"
#include "testing/HttpTestServer.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"

#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::server;
using zuno::testing::HttpTestServer;
using zuno::testing::waitUntil;

namespace {

// Records how one asynchronous fetch ended. Until a body arrives data stays unset, so an empty
// body still counts as an answer, and a wait has to look at both data and failed or an error would
// leave it running to its time limit.
struct Download : ZUNOUrlAsynDelegate {
    std::optional<QByteArray> data;
    bool failed = false;
    void urlAsyncCompleted(const QByteArray &body) override { data = body; }
    void urlAsyncError(const std::optional<ZUNOError> &) override { failed = true; }
};

// What a document says, in a form two records can be compared by.
QStringList summary(const ZDMBrenic &brenic)
{
    // The lists and thisComputer are dereferenced without a check, so this suits only records that
    // hold them. Computers and privileges count by number alone, buildings by name and order.
    QStringList lines = {brenic.institution(), brenic.vrqUrl(), QString::number(brenic.computers()->size()),
                         QString::number(brenic.privileges()->size()), brenic.thisComputer()->name()};
    for (const auto &building : *brenic.buildings())
        lines.append(building->name());
    return lines;
}

class ServerClient : public zuno::testing::TempRootTest {
protected:
    void SetUp() override
    {
        server.enableTls(certificates.caSignedServer());
        HttpTestServer::Exchange document;
        document.body = server::testing::fixtureBytes("brenic-full.xml");
        server.setExchange(QStringLiteral("/brenic.zxml"), document);
    }

    // The certificate names 127.0.0.1.
    QString secureAddress() const { return server.httpsUrl(QString()).toString(); }

    // The order of these members matters: trust is built from certificates.ca(), so certificates
    // has to be declared first. Destruction runs the other way round, which ends the trust before
    // the certificates go.
    zuno::testing::TestCertificates certificates;
    zuno::testing::ScopedTrustedCa trust{certificates.ca()};
    HttpTestServer server;
};

// The steps build on one another through the server's request log: entry 0 is the credential check
// and entry 1 the download, so a request added in between would shift the indexes used here.
TEST_F(ServerClient, ChecksCredentialsThenFetchesAndReadsTheDocument)
{
    // Both notifiers write here, so a failure ends the wait as well and the comparison below then
    // shows the error's description instead of a bare timeout.
    std::optional<QString> checked;
    ZUNOValidateVRQUserPwd check;
    check.setVrqAddress(secureAddress());
    check.setUsername(QStringLiteral("admin"));
    check.setPassword(QStringLiteral("secret"));
    check.setShortVersion(QStringLiteral("9.1"));
    check.setNotifySucceeded([&] { checked = QStringLiteral("succeeded"); });
    check.setNotifyFailed([&](const std::optional<ZUNOError> &error) {
        checked = error ? error->localizedDescription() : QStringLiteral("(none)");
    });
    check.startValidate();
    ASSERT_TRUE(waitUntil([&] { return checked.has_value(); }, std::chrono::seconds(15)));
    EXPECT_EQ(*checked, "succeeded");
    EXPECT_TRUE(server.requests().value(0).secure);

    ZUNORequestInfo info = ZUNORequestInfo::initWithUrl(QUrl(secureAddress()));
    info.source = QStringLiteral("kesmar");
    info.username = QStringLiteral("admin");
    info.password = QStringLiteral("secret");
    info.mac = QStringLiteral("00:11:22:33:44:55");
    ZUNOUrlBuilder builder;
    Download download;
    ZUNOUrlAsync request;
    // The request is declared after the delegate whose address it is given, so it is destroyed
    // first.
    request.setUrl(builder.brenicUrl(info));
    request.setDelegate(&download);
    request.startAsyncUrlGet();
    ASSERT_TRUE(waitUntil([&] { return download.data || download.failed; }, std::chrono::seconds(15)));
    ASSERT_TRUE(download.data);
    EXPECT_EQ(*download.data, server::testing::fixtureBytes("brenic-full.xml"));
    // The colons of the MAC address have to arrive percent-encoded, each ":" as "%3A".
    EXPECT_TRUE(server.requests().value(1).pathAndQuery.contains("mac=00%3A11%3A22%3A33%3A44%3A55"));

    const auto fetched = ZDMBase::initWithXmlData<ZDMBrenic>(*download.data);
    const auto south = fetched->findBuildingByName(QStringLiteral("South Hall"));
    ASSERT_TRUE(south);
    EXPECT_EQ(south->objectId(), 52);

    const auto direct = ZDMBase::initWithContentsOfURL<ZDMBrenic>(server.httpUrl("/brenic.zxml"));
    EXPECT_EQ(summary(*direct), summary(*fetched));
    // Equal summaries alone would not show that anything was read, so one value is checked to be
    // present.
    EXPECT_FALSE(direct->institution().isEmpty());
}

} // namespace
