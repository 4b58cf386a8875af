/*
 * Pins down, character by character, the URLs that ZUNOUrlBuilder writes from a ZUNORequestInfo:
 * which keys appear, in what order, and how values are escaped. A test fills a request, has the
 * builder make a URL and passes it to built(), which compares QUrl's reading with the builder's
 * own text. The builder remembers its last text and its encoding type from one URL to the next, so
 * the order of calls within a test matters.
 */
#include "server/ZUNOUrlBuilder.h"

#include <gtest/gtest.h>

using namespace zuno::server;

namespace {

// The password holds "&" and "=", which would split the query if written raw; the expected texts
// show it as p%26w%3D1.
ZUNORequestInfo credentials(ZUNORequestInfo info)
{
    info.source = "kesmar";
    info.version = "9.1";
    info.username = "admin";
    info.password = "p&w=1";
    return info;
}

// The text of the URL and what QUrl gives back of it, which must be the same.
QString built(ZUNOUrlBuilder &builder, const QUrl &url)
{
    // lastUrlText() speaks only for the newest URL, so a URL must come here before the same
    // builder starts another one.
    EXPECT_TRUE(url.isValid()) << builder.lastUrlText().toStdString();
    EXPECT_EQ(url.toString(QUrl::FullyEncoded), builder.lastUrlText());
    return builder.lastUrlText();
}

QString capturedTrace(const std::function<void()> &action)
{
    ::testing::internal::CaptureStderr();
    // The action runs while stderr is redirected, and GoogleTest allows one such capture at a
    // time, so calls to this helper must not be nested.
    action();
    return QString::fromStdString(::testing::internal::GetCapturedStderr());
}

std::shared_ptr<ZDMPeripheral> peripheral(int assetID, const QString &type, bool withPoDate)
{
    auto p = std::make_shared<ZDMPeripheral>();
    p->setAssetID(assetID);
    p->setType(type);
    p->setField0("f0");
    p->setVendor("Acme & Sons");
    p->setLifeExpectancy(4);
    // Local noon: the same calendar day in every time zone's reading of it.
    const QTime noon(12, 0);
    p->setLeaseExpiresDate(QDateTime(QDate(2027, 1, 2), noon));
    p->setWarrantyExpiresDate(QDateTime(QDate(2028, 3, 4), noon));
    // The invalid QDateTime stands for a missing purchase order date; the submission then leaves
    // the poDate key out instead of writing it empty.
    p->setPoDate(withPoDate ? QDateTime(QDate(2026, 5, 6), noon) : QDateTime());
    return p;
}

} // namespace

TEST(ZUNOUrlBuilder, BuildsEachLookupFromTheBaseAndTheGivenKeys)
{
    ZUNOUrlBuilder builder;
    ZUNORequestInfo skipping = credentials(ZUNORequestInfo::initWithHost("vrq.example", 8443));
    skipping.skipComputers = true;
    ZUNORequestInfo withMac = credentials(ZUNORequestInfo::initWithHost("vrq.example"));
    withMac.mac = "00:11:22:33:44:55";
    ZUNORequestInfo warranty = ZUNORequestInfo::initWithUrl(QUrl("http://vrq.example:8080/"));
    warranty.serialNumber = "C02X";
    // Port 0 and no credentials: with secure turned off this leaves just the scheme, the host and
    // the page, which shows that "?" is written only when a parameter follows.
    ZUNORequestInfo bare = ZUNORequestInfo::initWithHost("h", 0);
    bare.secure = false;

    struct Case {
        const char *what;
        QString text; // built in order: each URL's text is checked as it is made
        QString expected;
    };
    // The entries of a braced list are evaluated from left to right, which lets the four cases
    // share one builder: each text is copied out before the next URL replaces it.
    const Case cases[] = {
        {"none left out, skipComputers", built(builder, builder.brenicUrl(skipping)),
         "https://vrq.example:8443/brenic.zxml?source=kesmar&version=9.1&username=admin&password=p%26w%3D1"
         "&skipComputers=true"},
        {"port 0 writes no colon; mac without altMac", built(builder, builder.brenicUrl(withMac)),
         "https://vrq.example/brenic.zxml?source=kesmar&version=9.1&username=admin&password=p%26w%3D1"
         "&mac=00%3A11%3A22%3A33%3A44%3A55"},
        {"a base URL ending in a slash", built(builder, builder.lookupWarrantyUrl(warranty)),
         "http://vrq.example:8080/lookupWarrantyXML.zxml?serial_number=C02X"},
        {"no parameters, no question mark", built(builder, builder.brenicUrl(bare)), "http://h/brenic.zxml"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.text, c.expected) << c.what;
}

TEST(ZUNOUrlBuilder, TheUserLookupWritesTheUserFieldsInLatin1AndLeavesUtf8Behind)
{
    ZUNOUrlBuilder builder;
    ZUNORequestInfo info = credentials(ZUNORequestInfo::initWithHost("h"));
    info.password = "é";
    info.realName = "José";
    info.endUsername = "jose";
    // One URL mixes two encodings: "é" is the two bytes C3 A9 in the UTF-8 password but the single
    // byte E9 in the Latin-1 realname. The user fields come last, after the credentials.
    EXPECT_EQ(built(builder, builder.lookupUserUrl(info)),
              "https://h/lookupUser.zxml?source=kesmar&version=9.1&username=admin&password=%C3%A9"
              "&endUsername=jose&realname=Jos%E9");
    EXPECT_EQ(builder.encodingType(), ZUNOUrlBuilder::kUTF8Encoding);
    info.username = "José";
    EXPECT_TRUE(built(builder, builder.brenicUrl(info)).contains("username=Jos%C3%A9&")) << "UTF-8 again";

    // A host's own encoding is kept from one URL to the next; a submission sets UTF-8 itself.
    builder.setEncodingType(ZUNOUrlBuilder::kISOLatin1Encoding);
    EXPECT_TRUE(built(builder, builder.brenicUrl(info)).contains("username=Jos%E9&"));
    EXPECT_EQ(builder.encodingType(), ZUNOUrlBuilder::kISOLatin1Encoding);
    // The builder is still set to Latin-1 here, so %C3%A9 in the username proves that the
    // submission switches before it writes its first credentials.
    EXPECT_TRUE(
        built(builder, builder.kesmarSubmitGUIReportPrimaryUrl(info)).contains("username=Jos%C3%A9&"));
    EXPECT_EQ(builder.encodingType(), ZUNOUrlBuilder::kUTF8Encoding);
}

TEST(ZUNOUrlBuilder, EscapesEveryReservedCharacter)
{
    ZUNOUrlBuilder builder;
    const QString reserved = QStringLiteral("!*'();:@&=+$,/?%#[]\\<> ");
    QString expected;
    // In "%%1" the first percent sign stays and "%1" is replaced by two hex digits: "*" is 0x2A,
    // giving "%2a" and, after toUpper(), "%2A".
    for (QChar c : reserved)
        expected += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
    EXPECT_EQ(builder.encodeValue(reserved), expected);
    // Letters, digits and "-._~" are the unreserved characters of a URL and must pass through
    // unchanged.
    EXPECT_EQ(builder.encodeValue("aZ09-._~"), "aZ09-._~");
}

TEST(ZUNOUrlBuilder, AValueThatCannotBeEncodedIsEmptyAndItsTraceHidesThePassword)
{
    ZUNOUrlBuilder builder;
    builder.setEncodingType(ZUNOUrlBuilder::kISOLatin1Encoding);
    ZUNORequestInfo info = credentials(ZUNORequestInfo::initWithHost("h"));
    // The euro sign has no Latin-1 code, so the whole value fails, including the "secret" part
    // that could have been encoded.
    info.password = "secret€";
    info.mac = "€";
    QUrl url;
    const QString trace = capturedTrace([&] { url = builder.brenicUrl(info); });
    // Both keys stay in the URL with nothing after "=": a value that fails does not remove its
    // parameter.
    EXPECT_TRUE(built(builder, url).endsWith("&password=&mac="));
    EXPECT_FALSE(trace.contains("secret")) << trace.toStdString();
    // The password is masked while the mac value below is printed as it is, so the masking depends
    // on the key and not on the failure.
    EXPECT_TRUE(trace.contains("Unable to encode ******** using encoding type 513")) << trace.toStdString();
    EXPECT_TRUE(trace.contains("Unable to encode € using encoding type 513")) << trace.toStdString();

    // With an encoding type the builder does not know, even plain ASCII fails. The trace prints
    // the type in decimal: 0x1234 is 4660.
    builder.setEncodingType(0x1234);
    const QString unknown = capturedTrace([&] { EXPECT_EQ(builder.encodeValue("plain"), ""); });
    EXPECT_TRUE(unknown.contains("Unable to encode plain using encoding type 4660")) << unknown.toStdString();
}

TEST(ZUNOUrlBuilder, TheSubmissionCarriesEveryKeyPeripheralAndExtensionAttributeInOrder)
{
    ZUNOUrlBuilder builder;
    ZUNORequestInfo info = credentials(ZUNORequestInfo::initWithUrl(QUrl("https://vrq.example/")));
    info.macAddress = "aa";
    info.purchased = true;
    // A user ID of "-1" is written as an empty "userID="; the null ID further down drops the key
    // altogether.
    info.userID = "-1";
    info.realName = "Ann";
    info.peripherals = {peripheral(5, "Printer", true), peripheral(6, "Scanner", false)};
    info.removedPeripherals = {peripheral(7, "Old", true)};
    // The object ID becomes part of the key and the client's value follows it, so 4 and "y z" give
    // "ea4=y%20z".
    for (auto [id, value] : {std::pair{3, "x"}, std::pair{4, "y z"}}) {
        auto attribute = std::make_shared<ZDMExtensionAttribute>();
        attribute->setObjectId(id);
        attribute->setValueOnClient(value);
        info.extensionAttributes.append(attribute);
    }
    // Builds the expected text of one peripheral. The prefix carries the position in its list,
    // counted from 0 separately for present and removed peripherals, while the asset ID appears
    // only as the value of the ID key.
    auto group = [](const QString &prefix, int id, const QString &type, bool withPoDate) {
        QString text =
            QStringLiteral("&%1appleCareID=&%1ID=%2&%1field0=f0&%1field1=&%1field2=&%1field3=&%1field4="
                           "&%1field5=&%1field6=&%1lease=2027-01-02")
                .arg(prefix)
                .arg(id);
        if (withPoDate)
            text += QStringLiteral("&%1poDate=2026-05-06").arg(prefix);
        // QString::arg also reads "%20" and "%26" as place markers. Two arguments fill only the
        // two lowest markers, 1 and 2, so the escapes survive; a third argument would overwrite
        // "%20".
        return text +
               QStringLiteral("&%1purchased=true&%1type=%2&%1vendor=Acme%20%26%20Sons&%1warranty=2028-03-04"
                              "&%1poNumber=&%1barCode1=&%1barCode2=&%1price=&%1lifeExpectancy=4"
                              "&%1purchasingAccount=&%1purchasingContact=")
                   .arg(prefix, type);
    };
    EXPECT_EQ(built(builder, builder.kesmarSubmitGUIReportSecondaryUrl(info)),
              "https://vrq.example/kesmarSubmitGUIReport.bxml?source=kesmar&version=9.1&username=admin"
              "&password=p%26w%3D1&macAddress=aa&isLeased=false&purchased=true&fromLdap=false&userID="
              "&realname=Ann" +
                  group("peripheral0", 5, "Printer", true) + group("peripheral1", 6, "Scanner", false) +
                  group("removedPeripheral0", 7, "Old", true) + "&ea3=x&ea4=y%20z");

    info.userID = QString();
    info.hostUrl = QUrl("http://vrq.example:81");
    EXPECT_TRUE(built(builder, builder.kesmarSubmitGUIReportPrimaryUrl(info))
                    .startsWith("http://vrq.example:81/kesmarSubmitGUIReportXML.zxml?"));
    EXPECT_FALSE(builder.lastUrlText().contains("userID"));
}

TEST(ZUNOUrlBuilderDeathTest, StartingAUrlOnAnUnfinishedBuilderStopsTheProcess)
{
    // The threadsafe style starts the test binary afresh for the child process instead of only
    // forking, which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The first appendBasePath() leaves text in the builder and no finished URL, so the second one
    // meets a string that is not empty. The pattern is a regular expression, hence the escaped
    // brackets.
    EXPECT_DEATH(
        {
            ZUNOUrlBuilder builder;
            builder.appendBasePath(ZUNORequestInfo::initWithHost("h"));
            builder.appendBasePath(ZUNORequestInfo::initWithHost("h"));
        },
        "\\[_urlString length\\] == 0");
}
