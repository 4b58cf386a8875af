/*
 * Runs ZUNOValidateVRQUserPwd against an HTTP server on the local machine and checks both ends:
 * the request the server recorded and the result the callbacks reported. A test first gives the
 * server its reply for a path, then sets up a check and calls startValidate(), which returns
 * before the answer is in, so the test waits for a callback or for the request to disappear. The
 * fixture's outcome collects what the callbacks heard and is cleared before each validate().
 */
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

// What the host heard: "succeeded", or the failure's text ("(none)" without an error).
struct Outcome {
    // Counted and not just flagged, so that a result reported twice can be noticed.
    int calls = 0;
    QString result;
};

class ValidateVRQUserPwd : public zuno::testing::TempRootTest {
protected:
    // The callbacks capture the fixture and write to its outcome, so a check prepared here must
    // not outlive the test. The "&" and the space in the password show whether the body is
    // escaped.
    void prepare(ZUNOValidateVRQUserPwd &check, const QString &address)
    {
        check.setVrqAddress(address);
        check.setUsername(QStringLiteral("admin"));
        check.setPassword(QStringLiteral("p&ss word"));
        check.setShortVersion(QStringLiteral("9.1"));
        check.setNotifySucceeded([this] {
            ++outcome.calls;
            outcome.result = QStringLiteral("succeeded");
        });
        check.setNotifyFailed([this](const std::optional<ZUNOError> &error) {
            ++outcome.calls;
            outcome.result = error ? error->localizedDescription() : QStringLiteral("(none)");
        });
    }

    QString address() const { return server.httpUrl(QString()).toString(); }

    Outcome validate(const QString &vrqAddress)
    {
        // Without the reset, the count left by an earlier run would end the wait below at once and
        // return the old result.
        outcome = Outcome();
        ZUNOValidateVRQUserPwd check;
        prepare(check, vrqAddress);
        check.startValidate();
        EXPECT_TRUE(waitUntil([&] { return outcome.calls > 0; }, std::chrono::seconds(15)));
        // A null urlAsync() after the callback means that the check no longer holds its finished
        // request.
        EXPECT_EQ(check.urlAsync(), nullptr) << "the request is dropped";
        return outcome;
    }

    HttpTestServer server;
    Outcome outcome;
};

TEST_F(ValidateVRQUserPwd, PostsTheQueryAsTheBodyToTheBarePath)
{
    server.setExchange(QStringLiteral("/brenic.zxml"),
                       HttpTestServer::answer(server::testing::fixtureBytes("privilege-ok.xml")));
    EXPECT_EQ(validate(address()).result, "succeeded");
    ASSERT_EQ(server.requests().size(), 1);
    // This is a copy, so it can still be compared with the second request after clearRequests().
    const HttpTestServer::Request sent = server.requests().value(0);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.pathAndQuery, "/brenic.zxml");
    EXPECT_EQ(sent.headers.value("host"),
              QStringLiteral("127.0.0.1:%1").arg(server.httpUrl("/").port()).toUtf8());
    // These are the parameters that would otherwise follow "?" in the URL, with "p&ss word"
    // escaped to p%26ss%20word.
    EXPECT_EQ(sent.body,
              "source=kesmar&version=9.1&username=admin&password=p%26ss%20word&skipComputers=true");
    EXPECT_EQ(sent.headers.value("content-type"), "application/x-www-form-urlencoded");

    // Empties the record so that index 0 below is the request of the second run.
    server.clearRequests();
    // A server address that ends in "/" asks for the same page.
    EXPECT_EQ(validate(address() + QStringLiteral("/")).result, "succeeded");
    EXPECT_EQ(server.requests().value(0).pathAndQuery, "/brenic.zxml");
    EXPECT_EQ(server.requests().value(0).body, sent.body);
}

TEST_F(ValidateVRQUserPwd, JudgesTheAnswerByItsText)
{
    const QString noPrivilege =
        QStringLiteral("The user does not have privileges to add computers to the database.");
    struct Case {
        const char *what;
        HttpTestServer::Exchange reply;
        QString expected;
    };
    // The rows also fix which rule wins. Zero bytes count as no contact, but white space is
    // already an answer that lacks the privilege. The privilege text must match in case, and a bad
    // credentials page fails without an error even when the privilege follows it.
    const Case cases[] = {
        {"privilege among others", HttpTestServer::answer(server::testing::fixtureBytes("privilege-ok.xml")),
         "succeeded"},
        {"privilege absent", HttpTestServer::answer(server::testing::fixtureBytes("privilege-missing.xml")),
         noPrivilege},
        {"privilege in other case", HttpTestServer::answer("<privilege>add hardware</privilege>"),
         noPrivilege},
        {"empty", HttpTestServer::answer(""), "Kesmar could not contact the VRQ"},
        {"white space only", HttpTestServer::answer(" \n\t "), noPrivilege},
        {"bad credentials, even with the privilege",
         HttpTestServer::answer(server::testing::fixtureBytes("bad-credentials.html") +
                                "<privilege>Add Hardware</privilege>"),
         "(none)"},
        {"404 page", HttpTestServer::answer(server::testing::fixtureBytes("status-404.html"), 404),
         QStringLiteral("The server http://127.0.0.1:%1/brenic.zxml was unavailable (404 error)")
             .arg(server.httpUrl("/").port())},
    };
    for (const Case &c : cases) {
        // Replaces the reply for the same path, while validate() makes a new check, so no case
        // depends on the one before it.
        server.setExchange(QStringLiteral("/brenic.zxml"), c.reply);
        EXPECT_EQ(validate(address()).result, c.expected) << c.what;
    }
}

TEST_F(ValidateVRQUserPwd, ErrorsCarryTheDomainAndCode)
{
    server.setExchange(QStringLiteral("/brenic.zxml"), HttpTestServer::answer(""));
    // Declared before the check, and so destroyed after it: the callback writes through a
    // reference to this variable.
    std::optional<ZUNOError> heard;
    ZUNOValidateVRQUserPwd check;
    check.setVrqAddress(address());
    check.setNotifyFailed([&](const std::optional<ZUNOError> &error) { heard = error; });
    check.startValidate();
    ASSERT_TRUE(waitUntil([&] { return heard.has_value(); }, std::chrono::seconds(15)));
    // The empty reply is the "could not contact" case; here the error's domain and code are fixed
    // instead of its text.
    EXPECT_EQ(heard->domain(), "ZUNOSoftware/Kesmar");
    EXPECT_EQ(heard->code(), 10);
}

TEST_F(ValidateVRQUserPwd, WithoutCallbacksTheRequestIsStillDropped)
{
    server.setExchange(QStringLiteral("/brenic.zxml"),
                       HttpTestServer::answer(server::testing::fixtureBytes("privilege-ok.xml")));
    ZUNOValidateVRQUserPwd check;
    check.setVrqAddress(address());
    check.startValidate();
    // Shows that a request was under way; otherwise the wait for null below would pass without
    // anything having been sent.
    ASSERT_NE(check.urlAsync(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return check.urlAsync() == nullptr; }, std::chrono::seconds(15)));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(ValidateVRQUserPwd, SecondStartReportsOnlyItsOwnResultOnce)
{
    // The first answer goes out in pieces of 16 bytes, 30 ms apart, to keep it unfinished while
    // the second start happens. It lacks the privilege, so a result taken from it would be a
    // failure and easy to tell from the second one's success.
    HttpTestServer::Exchange slow =
        HttpTestServer::answer(server::testing::fixtureBytes("privilege-missing.xml"));
    slow.pieceSize = 16;
    slow.pieceDelayMs = 30;
    server.setExchange(QStringLiteral("/first/brenic.zxml"), slow);
    server.setExchange(QStringLiteral("/second/brenic.zxml"),
                       HttpTestServer::answer(server::testing::fixtureBytes("privilege-ok.xml")));
    ZUNOValidateVRQUserPwd check;
    prepare(check, address() + QStringLiteral("/first"));
    check.startValidate();
    // The second start must wait until the server has seen the first request, or the two would not
    // overlap.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(QStringLiteral("/first/brenic.zxml")) == 1; }));
    check.setVrqAddress(address() + QStringLiteral("/second"));
    check.startValidate();
    ASSERT_TRUE(waitUntil([&] { return outcome.calls > 0; }, std::chrono::seconds(15)));
    // Here a timeout is the expected end: for 700 ms no further callback may arrive, which leaves
    // the dropped first request time to show itself.
    EXPECT_FALSE(waitUntil([&] { return outcome.calls > 1; }, std::chrono::milliseconds(700)));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.result, "succeeded");
}

} // namespace
