/*
 * Pins down how XML becomes a tree and how values are read from it: loading from strings, bytes,
 * files and HTTP, child paths, typed getters, dates, the clean-up of invalid references, and XPath
 * lookups on the platform's own nodes. Most tests walk a table of inputs with their expected
 * results. Two distinctions run through them: a missing value is not an empty one, and a failed
 * load returns null and leaves its reason in an error. Document type declarations are refused on
 * both XML paths.
 */
#include "core/NSXMLNodeZUNO.h"
#include "core/ZUNONaturalLanguageDate.h"
#include "core/ZUNORemoveInvalidXmlData.h"
#include "core/ZUNOXmlLoader.h"
#include "core/ZUNOXmlNode.h"
#include "testing/HostileXml.h"
#include "testing/TempRoot.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

using namespace zuno::core;

namespace {

// Reports a failed load together with the loader's error, but does not end the test. The caller
// still gets the null pointer and has to assert it before using the tree.
std::shared_ptr<ZUNOXmlNode> load(const QString &xml)
{
    ZUNOXmlLoader loader;
    std::shared_ptr<ZUNOXmlNode> root = loader.loadXmlString(xml);
    EXPECT_TRUE(root) << xml.toStdString() << ": " << loader.error().localizedDescription().toStdString();
    return root;
}

QStringList textsOf(const QList<ZUNOXmlNode *> &nodes)
{
    QStringList texts;
    for (const ZUNOXmlNode *node : nodes)
        texts.append(node->text());
    return texts;
}

} // namespace

TEST(ZUNOXmlLoader, BuildsTheTreeWithNamesAttributesAndParents)
{
    // The comment and the processing instruction before the root leave no trace: the tree begins
    // at ns:computers, which has just the two computer children.
    const auto root = load(QStringLiteral("<?xml version=\"1.0\"?><!-- first --><?pi x?>"
                                          "<ns:computers xmlns:ns=\"urn:x\" count=\"2\">"
                                          "<computer id=\"1\" empty=\"\"><name> Mac 1 </name></computer>"
                                          "<computer id=\"2\"/></ns:computers>"));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name(), "ns:computers");
    EXPECT_EQ(root->parent(), nullptr);
    // Namespaces are not resolved. The prefix stays in the element name, and the xmlns declaration
    // is an attribute like any other.
    EXPECT_EQ(root->attributes(), (QVariantMap{{"xmlns:ns", "urn:x"}, {"count", "2"}}));
    ASSERT_EQ(root->children().size(), 2u);
    const ZUNOXmlNode *first = root->children().front();
    EXPECT_EQ(first->parent(), root.get());
    EXPECT_EQ(first->attribute(u"id"), "1");
    // An attribute that is there but empty is non-null; only one that is missing gives a null
    // string. Callers rely on this to tell the two apart.
    EXPECT_FALSE(first->attribute(u"empty").isNull());
    EXPECT_TRUE(first->attribute(u"missing").isNull());
    EXPECT_EQ(first->firstNodeAtPath(u"name")->text(), "Mac 1");
    EXPECT_FALSE(root->children().back()->text().isNull()) << "an element without text has \"\"";
    // The attributes appear in document order, id before empty, whereas a QVariantMap such as the
    // one compared above would sort empty first.
    EXPECT_EQ(first->description(), "<ZUNOXmlNode computer {id = 1; empty = }>");
}

TEST(ZUNOXmlLoader, CollectsEachRunOfTextOnceTrimmed)
{
    struct Case {
        const char *xml;
        const char *rootText;
    };
    // A child element ends a run of text, and each run is trimmed before it is joined to the
    // others: "one " and " three" become "onethree". A comment or an entity does not end a run, so
    // "left " and " right" keep both inner spaces. CDATA sections are left out altogether.
    const Case cases[] = {
        {"<a>Tom &amp; Jerry</a>", "Tom & Jerry"},   {"<a>  x &#65; y &lt;z&gt;\n</a>", "x A y <z>"},
        {"<p>one <i>two</i> three</p>", "onethree"}, {"<a>left <!-- note --> right</a>", "left  right"},
        {"<a>text<![CDATA[ raw ]]></a>", "text"},    {"<a>\n   \n</a>", ""},
    };
    for (const Case &c : cases) {
        const auto root = load(QString::fromUtf8(c.xml));
        ASSERT_TRUE(root);
        EXPECT_EQ(root->text(), QString::fromUtf8(c.rootText)) << c.xml;
    }
    // The text of the child stays with the child and is not mixed into that of its parent.
    EXPECT_EQ(load("<p>one <i>two</i> three</p>")->firstNodeAtPath(u"i")->text(), "two");
}

TEST(ZUNOXmlLoader, ReadsNonAsciiTextFromStringsAndData)
{
    // The declaration names Latin-1, but a string is parsed as the characters it holds.
    const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                                       "<user name=\"Jürgen\">Ærøskøbing 東京 🙂</user>");
    const auto fromString = load(xml);
    ASSERT_TRUE(fromString);
    EXPECT_EQ(fromString->text(), QStringLiteral("Ærøskøbing 東京 🙂"));
    EXPECT_EQ(fromString->attribute(u"name"), QStringLiteral("Jürgen"));

    ZUNOXmlLoader loader;
    EXPECT_EQ(loader.stringEncoding(), 5);
    // For bytes, the declaration does count: 0xFC is ü in Latin-1 and would not be valid as UTF-8.
    // The escape may stand directly before the r only because r is not a hexadecimal digit.
    const auto latin1 =
        loader.loadXmlData(QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><u>J\xfcrgen</u>"));
    ASSERT_TRUE(latin1);
    EXPECT_EQ(latin1->text(), QStringLiteral("Jürgen"));
    // Without a declaration the bytes are read as UTF-8, which is the default of XML.
    const auto utf8 = ZUNOXmlLoader().loadXmlData(QStringLiteral("<u>Jürgen</u>").toUtf8());
    ASSERT_TRUE(utf8);
    EXPECT_EQ(utf8->text(), QStringLiteral("Jürgen"));
}

TEST(ZUNOXmlLoader, MalformedDocumentsFailWithTheirError)
{
    struct Case {
        const char *xml;
        qint64 code;
    };
    // Each kind of failure has its code: elements still open at the end are a premature end, while
    // a wrong closing tag is not well-formed. The entity nbsp comes from HTML; XML itself
    // predefines just amp, lt, gt, apos and quot.
    const Case cases[] = {
        {"<a><b>1</b><c>2</a>", ZUNOXmlNotWellFormedError},
        {"<a><b>", ZUNOXmlPrematureDocumentEndError},
        {"", ZUNOXmlEmptyDocumentError},
        {"<a>&nbsp;</a>", ZUNOXmlNotWellFormedError},
    };
    for (const Case &c : cases) {
        ZUNOXmlLoader loader;
        EXPECT_EQ(loader.loadXmlString(QString::fromUtf8(c.xml)), nullptr) << c.xml;
        EXPECT_EQ(loader.error().domain(), ZUNOXmlParserErrorDomain) << c.xml;
        EXPECT_EQ(loader.error().code(), c.code) << c.xml;
        EXPECT_FALSE(loader.error().localizedDescription().isEmpty()) << c.xml;
    }
}

// Entities are declared only in a document type declaration, so refusing it stops a document
// that would grow to 12 million characters before anything is expanded.
TEST(ZUNOXmlLoader, DocumentTypeDeclarationsAreRefused)
{
    // Covers entity references in an attribute value and in element text, and a declaration that
    // merely points to an external file and declares no entity itself.
    const QByteArray documents[] = {
        zuno::testing::withExpandingEntity("<?xml version=\"1.0\"?><computers><computer name=\"" +
                                           zuno::testing::entityReferences() + "\"/></computers>"),
        zuno::testing::withExpandingEntity("<computers>" + zuno::testing::entityReferences() +
                                           "</computers>"),
        "<!DOCTYPE computers SYSTEM \"computers.dtd\"><computers/>",
    };
    for (const QByteArray &xml : documents) {
        ZUNOXmlLoader fromData;
        EXPECT_EQ(fromData.loadXmlData(xml), nullptr) << xml.left(80).toStdString();
        EXPECT_EQ(fromData.error().code(), ZUNOXmlNotWellFormedError);
        EXPECT_TRUE(
            fromData.error().localizedDescription().contains("document type declarations are not accepted"))
            << fromData.error().localizedDescription().toStdString();
        // A separate loader, because a loader keeps its last error. Reusing the first one could
        // let the code left by loadXmlData pass for that of loadXmlString.
        ZUNOXmlLoader fromString;
        EXPECT_EQ(fromString.loadXmlString(QString::fromUtf8(xml)), nullptr) << xml.left(80).toStdString();
        EXPECT_EQ(fromString.error().code(), ZUNOXmlNotWellFormedError);
    }
}

TEST(ZUNOXmlLoader, EachLoadStartsANewTreeAndTheTreeOutlivesTheLoader)
{
    // Declared outside the block so that the tree is still in use after its loader has been
    // destroyed.
    std::shared_ptr<ZUNOXmlNode> kept;
    {
        ZUNOXmlLoader loader;
        // Ends with a and b still open. The next load must not hang its elements below them, which
        // the name of the new root shows.
        EXPECT_EQ(loader.loadXmlString("<a><b>"), nullptr);
        kept = loader.loadXmlString("<c><d>1</d></c>");
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->name(), "c");
        EXPECT_EQ(loader.currentNode(), nullptr);
        // A successful load does not clear the error, so success has to be judged by the returned
        // pointer and never by error().
        EXPECT_EQ(loader.error().code(), ZUNOXmlPrematureDocumentEndError) << "the last failure stays";
    }
    // The root has no attribute d, so the value comes from the text of its child d.
    EXPECT_EQ(kept->stringForAttribute("d"), "1");
}

TEST(ZUNOXmlLoader, LoadsFilesAndHttpDocuments)
{
    zuno::testing::ScopedTempRoot root;
    const QString path = root.writeFile("doc.xml", "<a><b>file</b></a>");
    ZUNOXmlLoader loader;
    const auto fromFile = loader.loadXmlAtURL(QUrl::fromLocalFile(path));
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->stringForAttribute("b"), "file");
    EXPECT_EQ(loader.loadXmlAtURL(QUrl::fromLocalFile(root.path() + "/missing.xml")), nullptr);
    EXPECT_EQ(loader.error().code(), ZUNOXmlResourceError);

    // One HTTP exchange answered by the server in this thread while the fetch waits.
    QTcpServer server;
    // Without a port argument the system picks a free one, so the URL can be built only after this
    // call.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QByteArray status = "200 OK";
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        // The status is captured by reference, so changing the variable later changes what the
        // same handler answers to the next request.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &status] {
            if (!socket->readAll().contains("\r\n\r\n"))
                return;
            const QByteArray body = "<a><b>web</b></a>";
            socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/xml\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            // Closes only after the buffered bytes have been written, so the body is not cut off.
            socket->disconnectFromHost();
        });
    });
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/doc.xml").arg(server.serverPort()));
    const auto fromWeb = ZUNOXmlLoader().loadXmlAtURL(url);
    ASSERT_TRUE(fromWeb);
    EXPECT_EQ(fromWeb->stringForAttribute("b"), "web");
    // The body stays the same well-formed document, so the failure that follows can only come from
    // the HTTP status.
    status = "404 Not Found";
    ZUNOXmlLoader failing;
    EXPECT_EQ(failing.loadXmlAtURL(url), nullptr);
    EXPECT_EQ(failing.error().code(), ZUNOXmlResourceError);
}

TEST(ZUNOXmlNode, PathsAreRelativeWithWildcardsAndNoEmptySteps)
{
    const auto a = load("<a><b>1</b><b>2</b><c><b>3</b></c></a>");
    ASSERT_TRUE(a);
    struct Case {
        const char *path;
        QStringList texts;
    };
    // A path starts at the children of the node it is called on: "b" finds 1 and 2 but not the
    // nested 3, and "a" does not find the node itself. A star stands for one step of any name, so
    // "*" also returns c, whose own text is empty. An empty step, as in "/b", "b/" or "c//b",
    // matches nothing.
    const Case cases[] = {
        {"b", {"1", "2"}}, {"*/b", {"3"}}, {"c/b", {"3"}}, {"*", {"1", "2", ""}}, {"/b", {}}, {"b/", {}},
        {"c//b", {}},      {"", {}},       {"a", {}},      {"x/b", {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(textsOf(a->nodesAtPath(QString::fromUtf8(c.path))), c.texts) << c.path;
        const ZUNOXmlNode *first = a->firstNodeAtPath(QString::fromUtf8(c.path));
        // The first node has to be the head of the full list, or null where that list is empty;
        // mid(0, 1) gives an empty list in that case.
        EXPECT_EQ(first ? QStringList{first->text()} : QStringList(), c.texts.mid(0, 1)) << c.path;
    }
}

TEST(ZUNOXmlNode, TypedGettersReadTheAttributeElseTheChild)
{
    const auto a = load("<a id=\"5\" flag=\"yes\" when=\"2014-03-05\">"
                        "<id>7</id><b/><n> -42x</n><f>0</f><t>  +0007</t><d>Mar 5, 2014</d><bad>soon</bad>"
                        "<s>one</s><s>two</s></a>");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->intForAttribute("id"), 5) << "the attribute wins over the child";
    EXPECT_EQ(a->stringForAttribute("b", "default"), "") << "an empty element is not missing";
    EXPECT_FALSE(a->stringForAttribute("b", "default").isNull());
    EXPECT_EQ(a->stringForAttribute("missing", "default"), "default");
    EXPECT_EQ(a->stringForAttribute("missing"), "");
    EXPECT_TRUE(a->dataForAttribute("missing").isNull());
    // Returns one string for each child of that name, in document order.
    EXPECT_EQ(a->stringsForAttribute("s"), (QStringList{"one", "two"}));
    // The attribute hides the child of the same name entirely, so the 7 is not added to the list.
    EXPECT_EQ(a->stringsForAttribute("id"), (QStringList{"5"}));
    EXPECT_EQ(a->stringsForAttribute("missing"), QStringList());

    // Reading stops at the first character that is not part of the number, so "-42x" gives -42.
    EXPECT_EQ(a->intForAttribute("n"), -42);
    // The default of 9 is only for a value that is missing. The element b exists, and its empty
    // text counts as 0, just as "one" does below.
    EXPECT_EQ(a->intForAttribute("b", 9), 0);
    EXPECT_EQ(a->intForAttribute("missing", 9), 9);
    EXPECT_EQ(a->intForAttribute("s"), 0);

    EXPECT_TRUE(a->boolForAttribute("flag"));
    // The text "0" is an answer of its own and beats the default of true. In the same way "+0007"
    // is true in spite of its sign and leading zeros, and the empty b is false.
    EXPECT_FALSE(a->boolForAttribute("f", true));
    EXPECT_TRUE(a->boolForAttribute("t"));
    EXPECT_TRUE(a->boolForAttribute("missing", true));
    EXPECT_FALSE(a->boolForAttribute("b", true));

    const QDateTime fallback(QDate(2000, 1, 1), QTime(0, 0));
    EXPECT_EQ(a->dateForAttribute("when"), QDateTime(QDate(2014, 3, 5), QTime(0, 0)));
    EXPECT_EQ(a->dateForAttribute("d"), QDateTime(QDate(2014, 3, 5), QTime(0, 0)));
    EXPECT_EQ(a->dateForAttribute("missing", fallback), fallback);
    EXPECT_FALSE(a->dateForAttribute("bad", fallback).isValid()) << "present but unreadable is no date";
}

TEST(ZUNONaturalLanguageDate, ReadsTheListedFormsOnly)
{
    // A text without a zone is taken as local time and one with a zone as a fixed instant, hence
    // two expected values for the same clock reading.
    const QDateTime local(QDate(2014, 3, 5), QTime(10, 20, 30));
    const QDateTime utc(QDate(2014, 3, 5), QTime(10, 20, 30), Qt::UTC);
    const QDateTime midnight(QDate(2014, 3, 5), QTime(0, 0));
    struct Case {
        const char *text;
        QDateTime expected;
    };
    // Forms with slashes that begin with the month read 03/05 as the 5th of March. An offset is
    // applied to the time: 12:20:30+02:00 is the same instant as 10:20:30Z. A time without a date,
    // an impossible date and a spelled-out month after the day give no date.
    const Case cases[] = {
        {"2014-03-05", midnight},
        {"2014-03-05T10:20:30", local},
        {"2014-03-05T10:20:30Z", utc},
        {"2014-03-05T12:20:30+02:00", utc},
        {"2014-03-05T10:20:30.000Z", utc},
        {"2014-03-05 10:20:30", local},
        {"  2014/03/05 ", midnight},
        {"03/05/2014", midnight},
        {"3/5/2014 10:20:30", local},
        {"03/05/2014 10:20", QDateTime(QDate(2014, 3, 5), QTime(10, 20))},
        {"Wed, 05 Mar 2014 10:20:30 +0000", utc},
        {"05 Mar 2014 11:20:30 +0100", utc},
        {"Mar 5, 2014", midnight},
        {"", QDateTime()},
        {"tomorrow", QDateTime()},
        {"10:20:30", QDateTime()},
        {"2014-13-45", QDateTime()},
        {"5 March 2014", QDateTime()},
    };
    for (const Case &c : cases) {
        const QDateTime date = ZUNONaturalLanguageDate::dateFromString(QString::fromUtf8(c.text));
        // Validity is compared first, since an invalid date has no instant to compare. The
        // instants are then compared in milliseconds, so it does not matter in which zone the
        // result is expressed.
        EXPECT_EQ(date.isValid(), c.expected.isValid()) << c.text;
        if (c.expected.isValid()) {
            EXPECT_EQ(date.toMSecsSinceEpoch(), c.expected.toMSecsSinceEpoch()) << c.text;
        }
    }
}

TEST(ZUNORemoveInvalidXmlData, DropsReferencesOfForbiddenControlCharacters)
{
    struct Case {
        const char *input;
        const char *expected;
    };
    // Only a complete decimal reference is removed. The hexadecimal "&#x2;", the negative "&#-1;",
    // the unfinished "&#5" and the malformed "&#1a;" stay as they are, and so do references to tab
    // (9), line feed (10) and carriage return (13). Neighbouring references are each looked at:
    // "x&#3;&#4;y&#5" becomes "xy&#5".
    const Case cases[] = {
        {"a&#2;b&#10;c&#29;", "ab&#10;c&#29;"},
        {"&#0;&#8;&#9;&#11;&#12;&#13;&#14;&#28;&#31;", "&#9;&#13;&#31;"},
        {"&#x2;", "&#x2;"},
        {"&#-1;", "&#-1;"},
        {"a&#5", "a&#5"},
        {"&#; &#1a; &amp;", "&#; &#1a; &amp;"},
        {"x&#3;&#4;y&#5", "xy&#5"},
        {"plain", "plain"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZUNORemoveInvalidXmlData::removeInvalidEncodedChars(QString::fromUtf8(c.input)),
                  QString::fromUtf8(c.expected))
            << c.input;
    // A null string stays null and does not turn into an empty one.
    EXPECT_TRUE(ZUNORemoveInvalidXmlData::removeInvalidEncodedChars(QString()).isNull());

    // What the reader rejects reads after the clean-up.
    const QString broken = QStringLiteral("<a>bell&#7;ring</a>");
    // XML 1.0 does not allow character 7 even as a reference, so this text cannot be parsed until
    // the reference is gone.
    EXPECT_EQ(ZUNOXmlLoader().loadXmlString(broken), nullptr);
    const auto root =
        ZUNOXmlLoader().loadXmlString(ZUNORemoveInvalidXmlData::removeInvalidEncodedChars(broken));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->text(), "bellring");
}

TEST(NSXMLNodeZUNO, FirstNodeAndStringAtXPath)
{
    zuno::ZUNOError error;
    const auto document = zuno::platform::XmlNode::documentFromData(
        "<list><app name=\"Chess\"><path>/Applications/Chess.app</path></app><app name=\"Mail\"/></list>",
        &error);
    ASSERT_FALSE(document.isNull()) << error.localizedDescription().toStdString();
    // Both elements match, and the first in document order is returned.
    EXPECT_EQ(ZUNO::firstNodeForXPath(document, "//app").name(), "app");
    // Positions in XPath count from one, so app[2] is the second element.
    EXPECT_EQ(ZUNO::stringAtXPath(document, "/list/app[2]/@name"), "Mail");
    EXPECT_EQ(ZUNO::stringAtXPath(document, "//path"), "/Applications/Chess.app");
    const auto app = ZUNO::firstNodeForXPath(document, "/list/app");
    EXPECT_EQ(ZUNO::stringAtXPath(app, "path"), "/Applications/Chess.app") << "relative to the node";
    // A path that matches nothing, an expression that cannot be parsed and one that yields a
    // number all give the same null node; the caller cannot tell them apart by the result.
    EXPECT_TRUE(ZUNO::firstNodeForXPath(document, "//missing").isNull());
    EXPECT_TRUE(ZUNO::stringAtXPath(document, "//missing").isNull());
    EXPECT_TRUE(ZUNO::firstNodeForXPath(document, "//app[").isNull()) << "an invalid expression";
    EXPECT_TRUE(ZUNO::firstNodeForXPath(document, "count(//app)").isNull()) << "a number, not nodes";

    EXPECT_TRUE(zuno::platform::XmlNode::documentFromData("<a><b></a>", &error).isNull());
    EXPECT_FALSE(error.localizedDescription().isEmpty());
}

// Every string value would expand the entities a document declares, and an external one could
// be a local file: a document type declaration is refused before anything is read from it.
TEST(NSXMLNodeZUNO, DocumentTypeDeclarationsAreRefused)
{
    zuno::testing::ScopedTempRoot root;
    // The file really exists, so a parser that followed the external entity would succeed and
    // return a document, and the check for null would catch it.
    const QString secret = root.writeFile("secret.txt", "top secret");
    const QByteArray documents[] = {
        "<!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + secret.toUtf8() + "\">]><a>x&e;y</a>",
        zuno::testing::withExpandingEntity("<?xml version=\"1.0\"?><a>" + zuno::testing::entityReferences() +
                                           "</a>"),
        "<!DOCTYPE a SYSTEM \"a.dtd\"><a/>",
    };
    for (const QByteArray &xml : documents) {
        // A new error for each document, so that its text can only come from this one.
        zuno::ZUNOError error;
        EXPECT_TRUE(zuno::platform::XmlNode::documentFromData(xml, &error).isNull())
            << xml.left(80).toStdString();
        // Checking the text as well makes sure that the declaration was the reason for the
        // failure, and not for instance an entity that could not be resolved.
        EXPECT_TRUE(error.localizedDescription().contains("document type declarations are not accepted"))
            << error.localizedDescription().toStdString();
    }
}
