/*
 * Checks how records are built from bytes, text, file URLs and HTTP URLs, and that input which
 * cannot be read still gives a record, with id -1 and an empty name. Records are flattened into
 * lists of "key: value" lines through Fields, so one comparison covers several fields and a
 * mismatch names the one that differs. Tests about unreadable input also capture standard error to
 * pin how many traces are written. The HTTP tests run their server on the test's own thread, which
 * works because the fetch keeps that thread's event loop running while it waits. The remaining
 * tests cover the field readers, list setters and copies.
 */
#include "core/ZUNOXmlLoader.h"
#include "platform/Trace.h"
#include "server/ZDMBuilding.h"
#include "server/ZDMConfig.h"
#include "server/ZDMFileServer.h"
#include "server/ZDMScript.h"
#include "server/ZDMUsers.h"
#include "server/tests/ZDMTestSupport.h"
#include "testing/ManualClock.h"
#include "testing/TempRoot.h"

#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace zuno::server;
using namespace zuno::server::testing;

namespace {

// Compared with endsWith, so it has to match the trace character for character, the double space
// and the final line break included. The start of the trace holds a line number and is checked
// only up to it.
const QString kRetryTrace = QStringLiteral(" --> An exception was thrown while parsing the data from the "
                                           "VRQ.  Removing invalid XML data and reparsing.\n");

// What standard error shows while the record is built from bytes.
template <class T> std::shared_ptr<T> buildCapturingStderr(const QByteArray &data, QString *written)
{
    ::testing::internal::CaptureStderr();
    // Only the build runs between the start and the end of the capture, so whatever is captured
    // was written by it.
    std::shared_ptr<T> record = ZDMBase::initWithXmlData<T>(data);
    *written = QString::fromStdString(::testing::internal::GetCapturedStderr());
    return record;
}

// Covers only the id and the name, which is enough to tell a building that was read from a default
// one: the latter gives "objectId: -1" and a name shown as "".
QStringList buildingFields(const ZDMBuilding &building)
{
    return Fields().base(building);
}

// Reaches a class's reading step, which its constructor runs once.
class FileServerProbe : public ZDMFileServer {
public:
    using ZDMFileServer::inflate;
};

// A one-shot HTTP server on the loopback interface: each request gets the fixed answer, or no
// answer at all while silent.
class OneShotServer {
public:
    explicit OneShotServer(QByteArray answer) : m_answer(std::move(answer))
    {
        // No port is given, so the system picks a free one and url() has to ask the server for it.
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            // The socket is also the context object, so the connection ends with it and the
            // handler cannot run for a socket that is gone.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // A request may come in several pieces, so they are gathered until the blank line
                // that ends the headers. A body would not be waited for, which is enough for the
                // GET requests made here.
                m_request += socket->readAll();
                if (!m_request.contains("\r\n\r\n"))
                    return;
                // Runs before the check for an answer, so a silent server reports the request as
                // well.
                if (m_onRequest)
                    m_onRequest();
                // Only a null array means silence, and the connection then stays open so that the
                // client keeps waiting. An empty array that is not null would close the connection
                // without sending anything.
                if (m_answer.isNull())
                    return;
                socket->write(m_answer);
                // Closes only after the bytes just written have gone out; aborting the socket here
                // could cut the answer short.
                socket->disconnectFromHost();
            });
        });
    }

    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/brenic.zxml").arg(m_server.serverPort()));
    }
    QByteArray request() const { return m_request; }
    // Called once the whole request has arrived, before any answer.
    void setOnRequest(std::function<void()> onRequest) { m_onRequest = std::move(onRequest); }

private:
    QTcpServer m_server;
    QByteArray m_answer;
    QByteArray m_request;
    std::function<void()> m_onRequest;
};

} // namespace

TEST(ZDMBase, InitHoldsTheDefaultsAndAReadingStepWithoutAnElementKeepsEveryValue)
{
    const ZDMBase base;
    EXPECT_EQ(base.objectId(), -1);
    EXPECT_EQ(base.name(), "");
    // Needed beside the comparison above, since a null QString also equals "".
    EXPECT_FALSE(base.name().isNull());
    EXPECT_FALSE(base.changed());

    // The values differ from what a fresh record holds, and a null port sits beside a filled
    // backupID, so a reading step that reset or normalised a field would show in the comparison.
    FileServerProbe server;
    server.setObjectId(4);
    server.setName(QString());
    server.setBackupID(QStringLiteral("9"));
    server.setPort(QString());
    server.setMaster(true);
    const auto fieldsOf = [](const ZDMFileServer &s) {
        return QStringList(Fields()
                               .base(s)
                               .text("backupID", s.backupID())
                               .text("port", s.port())
                               .flag("master", s.isMaster()));
    };
    const QStringList before = fieldsOf(server);
    // A null pointer stands for the missing element; the step has to return without touching a
    // field, not fall back to the defaults.
    server.inflate(nullptr);
    EXPECT_EQ(fieldsOf(server), before);
}

TEST(ZDMBase, IdsTextsAndNamesReadFromTheElement)
{
    // The text's characters, as initWithXmlString parses them, beyond ISO Latin-1 included.
    const auto root = ZDMBase::loadXml(QString::fromUtf8(fixtureBytes("edges.xml")));
    const ZDMRecordList<ZDMBuilding> buildings =
        ZDMBase::inflateNodes<ZDMBuilding>(root.get(), u"buildings/building");
    // The list itself is null when there is no element to read from, so this has to hold before
    // the loop dereferences it.
    ASSERT_TRUE(buildings);
    QList<QStringList> read;
    for (const auto &building : *buildings)
        read.append(buildingFields(*building));
    const QList<QStringList> expected{
        {"objectId: 12", "name: A & B"},                        // the attribute id beats the child id 7
        {"objectId: 0", QString::fromUtf8("name: Tōkyō 東京")}, // a word as id
        {"objectId: 0", "name: Without id"},                    // no id at all: 0, not -1
    };
    EXPECT_EQ(read, expected);

    const auto fromText = ZDMBase::initWithXmlString<ZDMBuilding>(
        QString::fromUtf8("<building id='3'><name>Ωmega ☃</name></building>"));
    EXPECT_EQ(buildingFields(*fromText), QStringList({"objectId: 3", QString::fromUtf8("name: Ωmega ☃")}));
}

TEST(ZDMBase, KeyKindsOfTheFieldKit)
{
    // One small document holds each case: an empty element, a flag, a number with text around it,
    // a word where a number belongs, a repeated name with one occurrence nested deeper, and a
    // date.
    const auto node =
        ZDMBase::loadXml(QStringLiteral("<a><empty/><f>t</f><n> -42 apples</n><w>many</w>"
                                        "<s>1</s><g><s>2</s></g><s>3</s><d>2014-03-05T10:20:30Z</d></a>"));
    ASSERT_TRUE(node);
    using namespace ZDMFields;
    EXPECT_FALSE(readFlag(*node, u"empty", true)) << "a present but empty flag is NO";
    // The third argument counts only when the element is missing. Without it a missing flag is
    // false.
    EXPECT_TRUE(readFlag(*node, u"missing", true));
    EXPECT_FALSE(readFlag(*node, u"missing"));
    EXPECT_TRUE(readFlag(*node, u"f"));
    // Reading skips the leading space, takes the sign and digits and stops at the first other
    // character, so " -42 apples" gives -42. "many" has no digits and gives 0, the same as a
    // missing element.
    EXPECT_EQ(readInteger(*node, u"n"), -42);
    EXPECT_EQ(readInteger(*node, u"w"), 0);
    EXPECT_EQ(readInteger(*node, u"missing"), 0);
    EXPECT_EQ(readText(*node, u"empty"), "");
    // A missing text comes back empty but not null, so through readText alone it cannot be told
    // from an empty element.
    EXPECT_FALSE(readText(*node, u"missing").isNull());
    // Only direct children count: the "2" inside g is skipped, leaving "1" and "3" in document
    // order. With no match the result is still a list that can be dereferenced.
    EXPECT_EQ(*readTexts(*node, u"s"), QStringList({"1", "3"}));
    EXPECT_EQ(*readTexts(*node, u"x"), QStringList());
    EXPECT_FALSE(readDate(*node, u"missing").isValid());
    // The trailing Z makes the value UTC, so the expected date has to be built in UTC too. An
    // element that is missing or empty gives an invalid date, not a default one.
    EXPECT_EQ(readDate(*node, u"d"), QDateTime(QDate(2014, 3, 5), QTime(10, 20, 30), Qt::UTC));
    EXPECT_FALSE(readDate(*node, u"empty").isValid());
}

TEST(ZDMBase, InflateNodesGivesEveryGroupsRecordsInDocumentOrder)
{
    const auto root = fixture("configs.xml");
    const ZDMRecordList<ZDMConfig> configs = ZDMBase::inflateNodes<ZDMConfig>(root.get(), u"configs/config");
    ASSERT_TRUE(configs);
    ASSERT_EQ(configs->size(), 2) << "the config elements of both configs groups";
    EXPECT_EQ(configs->at(0)->objectId(), 71);
    EXPECT_EQ(configs->at(1)->objectId(), 72);

    const ZDMRecordList<ZDMConfig> none = ZDMBase::inflateNodes<ZDMConfig>(root.get(), u"configs/nothing");
    ASSERT_TRUE(none) << "nothing matching is an empty list";
    EXPECT_TRUE(none->isEmpty());
    // Callers have to tell two results apart: a null list when there was no element to search, and
    // an empty list when the search found nothing.
    EXPECT_FALSE(ZDMBase::inflateNodes<ZDMConfig>(nullptr, u"configs/config")) << "no element: none";
}

TEST(ZDMBase, ListSettersCopyTheListUnlessItIsShared)
{
    const auto ids = std::make_shared<QStringList>(QStringList{"1"});
    ZDMConfig config;
    config.setPackageIDs(ids);
    // This compares the pointers, not the contents, so it holds only if the setter keeps the
    // caller's own list.
    EXPECT_EQ(config.packageIDs(), ids) << "a shared list is the very list";

    ZDMScript script;
    script.setParameters(ids);
    ASSERT_TRUE(script.parameters());
    EXPECT_NE(script.parameters(), ids) << "a plain list is a new list";
    // Changes the source after both setters have run. The script's copy stays at "1", while the
    // config, which shares the list, now sees "2" as well.
    ids->append("2");
    EXPECT_EQ(*script.parameters(), QStringList{"1"});
    // Null is kept as null and not turned into a new empty list.
    script.setParameters(nullptr);
    EXPECT_FALSE(script.parameters());

    const auto user = std::make_shared<ZDMUser>();
    const auto users = std::make_shared<QList<std::shared_ptr<ZDMUser>>>(QList{user});
    ZDMUsers list;
    list.setUsers(users);
    EXPECT_NE(list.users(), users);
    // The copy is one level deep: the list is new, but its entries point to the same users, so a
    // change to a user shows through both lists.
    EXPECT_EQ(list.users()->at(0), user) << "the new list holds the very records";
}

TEST(ZDMBase, BytesWithAForbiddenCharacterReferenceAreReadOnTheRetryWithOneTrace)
{
    const QByteArray data = fixtureBytes("charref.xml");
    // Makes sure the first attempt really fails; otherwise the building below could have been read
    // without any retry.
    ASSERT_FALSE(zuno::core::ZUNOXmlLoader().loadXmlData(data)) << "the reader rejects &#1;";
    QString written;
    const auto building = buildCapturingStderr<ZDMBuilding>(data, &written);
    EXPECT_EQ(buildingFields(*building), QStringList({"objectId: 5", "name: Lobby"}));
    // Exactly one trace means that the second attempt, which succeeds, adds none of its own.
    EXPECT_EQ(written.count(QStringLiteral("[ERROR] ")), 1) << written.toStdString();
    EXPECT_TRUE(written.startsWith(QStringLiteral("[ERROR] loadXmlData (line:"))) << written.toStdString();
    EXPECT_TRUE(written.endsWith(kRetryTrace)) << written.toStdString();
}

TEST(ZDMBase, BytesThatAreNotUtf8GiveTheDefaultsAfterOneTraceAndNoRetry)
{
    const QByteArray data = fixtureBytes("bad.bin");
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Assigning to a QString is what runs the decoding, so it has to come before hasError(). Each
    // invalid sequence becomes a replacement character, which XML allows, so the lenient text
    // still parses.
    const QString lossy = decoder.decode(data);
    ASSERT_TRUE(decoder.hasError());
    // Read leniently, the bytes would give building 5: only the strict decoding stops there.
    ASSERT_TRUE(ZDMBase::loadXml(lossy));
    QString written;
    const auto building = buildCapturingStderr<ZDMBuilding>(data, &written);
    EXPECT_EQ(buildingFields(*building), QStringList({"objectId: -1", "name: \"\""}));
    EXPECT_EQ(written.count(QStringLiteral("[ERROR] ")), 1) << written.toStdString();
    // The ending is the same as in the case where the retry succeeds, so the trace alone does not
    // tell the two apart; the default fields above do.
    EXPECT_TRUE(written.endsWith(kRetryTrace)) << written.toStdString();
}

TEST(ZDMBase, TextThatDoesNotParseGivesTheDefaultsWithoutTraceOrRetry)
{
    ::testing::internal::CaptureStderr();
    // The same forbidden reference that bytes recover from, here given as text. The id 5 stands
    // before the bad spot and is still not kept: the record is read from the whole document or not
    // at all.
    const auto building = ZDMBase::initWithXmlString<ZDMBuilding>(
        QStringLiteral("<building><id>5</id><name>L&#1;</name></building>"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(buildingFields(*building), QStringList({"objectId: -1", "name: \"\""}));
}

TEST(ZDMBase, ContentsOfFileUrls)
{
    zuno::testing::ScopedTempRoot root;
    const QString path =
        root.writeFile("building.xml", "<building id=\"9\"><name>From File</name></building>");
    // A missing file and an ftp URL end like text that does not parse: the caller gets a record it
    // can dereference, holding the defaults, and not a null pointer.
    const QStringList defaults{"objectId: -1", "name: \"\""};
    EXPECT_EQ(buildingFields(*ZDMBase::initWithContentsOfURL<ZDMBuilding>(QUrl::fromLocalFile(path))),
              QStringList({"objectId: 9", "name: From File"}));
    EXPECT_EQ(buildingFields(*ZDMBase::initWithContentsOfURL<ZDMBuilding>(
                  QUrl::fromLocalFile(root.path() + "/missing.xml"))),
              defaults);
    EXPECT_EQ(
        buildingFields(*ZDMBase::initWithContentsOfURL<ZDMBuilding>(QUrl("ftp://127.0.0.1/building.xml"))),
        defaults);
}

TEST(ZDMBase, ContentsOfAnHttpUrl)
{
    const QByteArray body = "<building><id>10</id><name>From Web</name></building>";
    // The Content-Length is computed from the body, so the body can be edited freely without the
    // two drifting apart.
    OneShotServer server("HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    const auto building = ZDMBase::initWithContentsOfURL<ZDMBuilding>(server.url());
    EXPECT_EQ(buildingFields(*building), QStringList({"objectId: 10", "name: From Web"}));
    // The path comes from url(), so this shows that the fetch sent it unchanged in a plain GET.
    EXPECT_TRUE(server.request().startsWith("GET /brenic.zxml HTTP/1.1\r\n"))
        << server.request().toStdString();
}

TEST(ZDMBase, AnHttpServerThatNeverAnswersIsGivenUpAfterSixtySeconds)
{
    zuno::testing::ManualClock clock;
    // The braces matter: with parentheses this line would declare a function that returns a
    // OneShotServer. The null array keeps the server silent.
    OneShotServer server{QByteArray()};
    // The fetch waits on this thread's event loop, which serves the server too: once the
    // request is in, a minute passes on the clock.
    bool asked = false;
    // Called from inside the fetch below, while that waits in the event loop. 60 * 1000
    // milliseconds are the full minute after which the fetch gives up.
    server.setOnRequest([&] {
        asked = true;
        clock.advance(60 * 1000);
    });
    // Should the request never come, the test still ends.
    QTimer guard;
    // Runs on real time, unlike the clock it moves. Being single-shot it turns inactive once it
    // has fired, which is what the isActive() check below relies on.
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { clock.advance(60 * 1000); });
    guard.start(std::chrono::seconds(20));
    // Does not return until the fetch has ended, so the hook and the guard both have to be in
    // place before it.
    const auto building = ZDMBase::initWithContentsOfURL<ZDMBuilding>(server.url());
    EXPECT_TRUE(asked);
    EXPECT_TRUE(guard.isActive()) << "the minute on the clock ended the fetch";
    EXPECT_EQ(buildingFields(*building), QStringList({"objectId: -1", "name: \"\""}));
}

TEST(ZDMBase, ACopyIsNeverMarkedChanged)
{
    ZDMBuilding building;
    building.setObjectId(7);
    building.setName(QStringLiteral("North"));
    // Set so that the copy has a mark to drop; with an unmarked original the test would prove
    // nothing.
    building.setChanged(true);
    expectCopyHoldsTheFields(building, buildingFields);
    const std::shared_ptr<ZDMBase> copy = ZDMBase().copy();
    // Through a reference to a polymorphic object, typeid gives the class of the object itself, so
    // this would notice a copy of some other class.
    const ZDMBase &copied = *copy;
    EXPECT_EQ(typeid(copied), typeid(ZDMBase));
}
