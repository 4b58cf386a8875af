#include "agent/BlacklistedSoftwareHelper.h"
#include "agent/ZUNOXMLCategories/NSXMLNodeXPATH.h"
#include "agent/tests/AgentTestKit.h"
#include "platform/PathMap.h"
#include "testing/HostileXml.h"
#include "testing/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace zuno::agent {
namespace {

using testkit::AgentTest;

QString fixture(const QString &name)
{
    QFile file(QStringLiteral(ZUNO_AGENT_FIXTURES "/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString entries(const QString &inner)
{
    return QStringLiteral("<ns2:list xmlns:ns2=\"urn:x\">%1</ns2:list>").arg(inner);
}

// The identifying fields and flags of an item on one line, so that a failure shows them all.
QString summary(const BlacklistedItem &item)
{
    return QStringLiteral("%1|%2|%3|exact=%4 notify=%5 kill=%6 delete=%7 notified=%8 running=%9")
        .arg(item.blacklistID().isNull() ? QStringLiteral("<null>") : item.blacklistID(), item.name(),
             item.process(), BlacklistedItem::getBoolVal(item.requireExactMatch()),
             BlacklistedItem::getBoolVal(item.notify()), BlacklistedItem::getBoolVal(item.killApp()),
             BlacklistedItem::getBoolVal(item.deleteApp()), BlacklistedItem::getBoolVal(item.notified()),
             BlacklistedItem::getBoolVal(item.isRunning()));
}

QStringList summaries(const BlacklistedSoftwareList &list)
{
    QStringList lines;
    for (auto it = list.cbegin(); it != list.cend(); ++it) {
        EXPECT_EQ(it.key(), it.value().process());
        lines.append(summary(it.value()));
    }
    return lines;
}

TEST(BlacklistedSoftwareHelper, readsEntriesUnderWhateverNamespaceNs2IsBoundTo)
{
    const QStringList expected = {
        "9||*|exact=YES notify=NO kill=NO delete=NO notified=NO running=NO",
        "8 later|Chess again|*Chess*|exact=NO notify=NO kill=YES delete=YES notified=NO running=NO",
        "12||*Mines.app*|exact=NO notify=NO kill=NO delete=NO notified=NO running=NO",
        "<null>|No id|*solitaire*|exact=NO notify=NO kill=NO delete=NO notified=NO running=NO",
    };
    for (const char *name : {"blacklist-a.xml", "blacklist-b.xml"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(summaries(BlacklistedSoftwareHelper::loadBlacklistedSoftwareFromXMLString(fixture(name))),
                  expected);
    }
}

TEST(BlacklistedSoftwareHelper, documentsWithoutUsableEntriesGiveAnEmptyList)
{
    for (const char *name : {"blacklist-none.xml", "blacklist-bad.xml"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(BlacklistedSoftwareHelper::loadBlacklistedSoftwareFromXMLString(fixture(name)).isEmpty());
    }
    EXPECT_TRUE(BlacklistedSoftwareHelper::loadBlacklistedSoftwareFromXMLString(QString()).isEmpty());
    // A pattern of entity references would be 12 million characters long: the list is refused.
    const QByteArray expanding = zuno::testing::withExpandingEntity(
        entries(QStringLiteral("<ns2:blacklisted><ns2:process>%1</ns2:process></ns2:blacklisted>")
                    .arg(QString::fromLatin1(zuno::testing::entityReferences())))
            .toUtf8());
    EXPECT_TRUE(BlacklistedSoftwareHelper::loadBlacklistedSoftwareFromXMLString(QString::fromUtf8(expanding))
                    .isEmpty());
}

TEST(BlacklistedSoftwareHelper, ns2ResolvesWhereverTheDocumentDeclaresIt)
{
    // Declared below the root only, and rebound on one entry: each entry reads its own.
    const QString xml = QStringLiteral(
        "<list><group xmlns:ns2=\"urn:one\"><ns2:blacklisted><ns2:process>Go</ns2:process></ns2:blacklisted>"
        "<other:blacklisted xmlns:other=\"urn:one\" xmlns:ns2=\"urn:two\"><ns2:process>Tetris</ns2:process>"
        "<other:process>Wrong</other:process></other:blacklisted></group></list>");
    EXPECT_EQ(BlacklistedSoftwareHelper::loadBlacklistedSoftwareFromXMLString(xml).keys(),
              QStringList({"*Go*", "*Tetris*"}));
}

TEST(BlacklistedSoftwareHelper, whitelistIsStrippedWithoutDoublesAndKeepsABlankName)
{
    const auto list = BlacklistedSoftwareHelper::loadBlacklistedSoftwareFromXMLString(entries(
        "<ns2:blacklisted><ns2:id>7</ns2:id><ns2:name>Chess</ns2:name><ns2:process>Chess</ns2:process>"
        "<ns2:kill>true</ns2:kill><ns2:message>m</ns2:message><ns2:whitelistedUsers>"
        "<ns2:username> admin </ns2:username><ns2:username>admin</ns2:username><ns2:username> \n"
        "</ns2:username><ns2:username>bob</ns2:username></ns2:whitelistedUsers></ns2:blacklisted>"));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(
        list.first().description(),
        "ID: 7\nName: Chess\nProcess: *Chess*\nRequire Exact Match: NO\nMessage: m\nNotify: NO\nKill: YES\n"
        "Delete: NO\nWhitelist:{\n    \"\" = \"\";\n    \"admin\" = \"\";\n    \"bob\" = \"\";\n}");
}

TEST(BlacklistedSoftwareHelper, flagsReadTheWayThePlatformReadsABoolean)
{
    const QList<std::pair<QString, bool>> cases = {
        {"<ns2:kill>true</ns2:kill>", true},
        {"<ns2:kill>YES</ns2:kill>", true},
        {"<ns2:kill> 1 </ns2:kill>", true},
        {"<ns2:kill>false</ns2:kill>", false},
        {"<ns2:kill>0</ns2:kill>", false},
        {"<ns2:kill></ns2:kill>", false},
        {"", false},
    };
    for (const auto &[element, expected] : cases) {
        SCOPED_TRACE(element.toStdString());
        const auto list = BlacklistedSoftwareHelper::loadBlacklistedSoftwareFromXMLString(
            entries("<ns2:blacklisted><ns2:process>p</ns2:process>" + element + "</ns2:blacklisted>"));
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(list.first().killApp(), expected);
    }
}

class BlacklistFile : public AgentTest {};

// The file is read through the path map; one that is missing, unreadable or no list gives an
// empty list and says why, a list with no entry in it is empty and says nothing.
TEST_F(BlacklistFile, isReadThroughThePathMapAndSaysWhyItCannotBe)
{
    const QString mapped = platform::mapPath(BlacklistedSoftwareHelper::BlacklistPath);
    ASSERT_TRUE(mapped.startsWith(root.path() + "/"));
    const QString relative = mapped.mid(root.path().size() + 1);
    const QString list = "the restricted-software list " + mapped + " ";
    const struct {
        const char *what;
        QByteArray contents; // null: none, "/": a folder in its place
        QString error;       // how the error's message starts; null: no error
    } cases[] = {
        {"missing", QByteArray(), list + "does not exist"},
        {"a folder in its place", "/", list + "cannot be read: "},
        {"not UTF-8", "<ns2:list xmlns:ns2=\"urn:x\">\xff</ns2:list>", list + "is not UTF-8 text"},
        {"not well-formed", fixture("blacklist-bad.xml").toUtf8(), list + "does not parse: "},
        {"no prefix bound for its entries", fixture("blacklist-none.xml").toUtf8(),
         list + "does not parse: "},
        {"a list with nothing in it", entries(QString()).toUtf8(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(mapped).removeRecursively();
        QFile::remove(mapped);
        if (c.contents == "/")
            ASSERT_TRUE(QDir().mkpath(mapped));
        else if (!c.contents.isNull())
            root.writeFile(relative, c.contents);
        ZUNOError error;
        EXPECT_TRUE(BlacklistedSoftwareHelper::loadBlacklistedSoftware(&error).isEmpty());
        if (c.error.isNull())
            EXPECT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
        else
            EXPECT_TRUE(error.localizedDescription().startsWith(c.error))
                << error.localizedDescription().toStdString();
    }
    QFile::remove(mapped);
    root.writeFile(relative, fixture("blacklist-a.xml").toUtf8());
    ZUNOError error;
    EXPECT_EQ(BlacklistedSoftwareHelper::loadBlacklistedSoftware(&error).keys(),
              QStringList({"*", "*Chess*", "*Mines.app*", "*solitaire*"}));
    EXPECT_TRUE(error.isNull());
}

TEST(NSXMLNodeXPATH, firstResultsOrNothing)
{
    const platform::XmlNode document = platform::XmlNode::documentFromData(
        "<a:r xmlns:a=\"urn:a\"><a:v> one </a:v><a:v>two</a:v><a:e/></a:r>");
    EXPECT_EQ(XPATH::firstStringValueForXPath(document, "//a:v"), " one ");
    EXPECT_EQ(XPATH::firstNodeForXPath(document, "//a:v").name(), "a:v");
    EXPECT_EQ(XPATH::firstStringValueForXPath(document, "//a:e"), "");
    EXPECT_TRUE(XPATH::firstStringValueForXPath(document, "//a:missing").isNull());
    EXPECT_TRUE(XPATH::firstNodeForXPath(document, "//b:v").isNull()); // unbound prefix
    EXPECT_TRUE(XPATH::firstNodeForXPath(document, "//[").isNull());
}

} // namespace
} // namespace zuno::agent
