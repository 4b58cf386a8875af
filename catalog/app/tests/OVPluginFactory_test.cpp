/*
 * Feeds the factory small files written into a temporary root and compares the plug-ins it makes
 * from them. XML files, property lists and files of neither kind are covered, each by a table of
 * cases that share one loop. A case writes its content, loads it and compares the texts, and where
 * it matters also what was written to stderr. An empty optional stands for a file that gives no
 * plug-in.
 */
#include "catalog/app/OVPluginFactory.h"
#include "catalog/sdk/OVPlugin.h"
#include "platform/PropertyList.h"
#include "platform/XmlStreamGuard.h"
#include "testing/HostileXml.h"

#include "PluginTestKit.h"

#include <QElapsedTimer>
#include <QImage>
#include <gtest/gtest.h>
#include <optional>

using namespace ovane;
using zuno::testing::stderrOf;

namespace {

// The three texts a case compares; the defaulted operator lets whole lists be compared, order
// included.
struct Texts {
    QString title;
    QString subtitle;
    QString url;
    bool operator==(const Texts &) const = default;
};

// googletest finds this by the type's namespace, so it must stay beside Texts for a failed
// comparison to show the texts and not raw bytes.
void PrintTo(const Texts &texts, std::ostream *out)
{
    *out << "{" << ::testing::PrintToString(texts.title) << ", " << ::testing::PrintToString(texts.subtitle)
         << ", " << ::testing::PrintToString(texts.url) << "}";
}

// Keeps "no plug-ins" (nullopt) apart from an empty list, so a case that expects none fails if the
// factory returns a list with nothing in it.
std::optional<QList<Texts>> textsOf(const std::optional<OVPluginFactory::PluginList> &plugins)
{
    if (!plugins)
        return std::nullopt;
    QList<Texts> texts;
    for (const auto &plugin : *plugins)
        texts << Texts{plugin->title(), plugin->subtitle(), plugin->url()};
    return texts;
}

class FactoryTest : public ::testing::Test {
protected:
    QString write(const QString &name, const QByteArray &content)
    {
        return folders.root.writeFile(QStringLiteral("plugins/") + name, content);
    }

    // Made before services and destroyed after it, so the temporary root is there for as long as
    // the services are.
    zuno::testing::PluginRoot folders;
    zuno::testing::FakeAppServices services;
};

} // namespace

TEST_F(FactoryTest, XmlFilesGiveTheirPluginsWithTheTextsAsWritten)
{
    struct Case {
        const char *what;
        QByteArray xml;
        std::optional<QList<Texts>> expected;
    };
    // A {} is a null QString, which compares equal to an empty one, so the cases do not tell a
    // missing text from an empty one. Text on both sides of a CDATA section is joined: "A", then
    // "C", gives "AC". A title read before the first plugin element is kept for that plug-in, but
    // without any plugin element it makes none.
    const QList<Case> cases = {
        {"two plug-ins in file order",
         "<plugins><plugin><title>B</title><url>example.test/a b</url></plugin>"
         "<plugin><title>A</title><subtitle>s</subtitle></plugin></plugins>",
         QList<Texts>{{"B", {}, "example.test/a b"}, {"A", "s", {}}}},
        {"a pretty-printed title keeps its line breaks",
         "<plugins>\n  <plugin>\n    <title>\n      Pretty &amp; &#233;\n    </title>\n  "
         "</plugin>\n</plugins>\n",
         QList<Texts>{{"\n      Pretty & \u00e9\n    ", {}, {}}}},
        {"white space after end tags changes nothing",
         "<plugins>\n<plugin>\n<title>T</title>   \n<url>u</url>\n\n</plugin>\n</plugins>",
         QList<Texts>{{"T", {}, "u"}}},
        {"the same without white space", "<plugins><plugin><title>T</title><url>u</url></plugin></plugins>",
         QList<Texts>{{"T", {}, "u"}}},
        {"CDATA is not taken", "<plugins><plugin><title>A<![CDATA[B]]>C</title></plugin></plugins>",
         QList<Texts>{{"AC", {}, {}}}},
        {"values outside a plugin go to the one being built",
         "<plugins><title>Outer</title><plugin><subtitle>S</subtitle></plugin></plugins>",
         QList<Texts>{{"Outer", "S", {}}}},
        {"names are matched exactly", "<plugins><plugin><Title>x</Title><title>y</title></plugin></plugins>",
         QList<Texts>{{"y", {}, {}}}},
        {"malformed after one complete plug-in gives that one",
         "<plugins><plugin><title>One</title></plugin><plugin><title>Two</oops></plugin></plugins>",
         QList<Texts>{{"One", {}, {}}}},
        {"a root without plugin gives none", "<plugins><title>x</title></plugins>", std::nullopt},
        {"malformed before any plug-in gives none", "<plugins><plugin><title>x</plugin>", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = write(QStringLiteral("plugin.xml"), c.xml);
        QElapsedTimer timer;
        timer.start();
        // Calls the XML reader directly, so a case cannot pass by way of another format.
        EXPECT_EQ(textsOf(OVPluginFactory::initFromXML(path)), c.expected);
        EXPECT_LT(timer.elapsed(), 2000);
    }
}

TEST_F(FactoryTest, ADocumentTypeDeclarationIsRefusedWithTheFilesName)
{
    // Each entity from b to g names the one before it sixteen times, so expanding g would give
    // 16^6, about 16.8 million, copies of a.
    const QByteArray entityBomb = R"(<?xml version="1.0"?>
<!DOCTYPE plugins [
 <!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">
 <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
 <!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
 <!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">
 <!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">
 <!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;">
 <!ENTITY g "&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;">
]>
<plugins><plugin><title>&g;</title></plugin></plugins>)";
    // A real file, so that a reader that followed the external entity would find something to put
    // into the title.
    const QString secret = folders.root.writeFile(QStringLiteral("secret.txt"), "SECRET");
    // 754 KB that a reader expanding each reference makes a title of 10^9 characters.
    const QByteArray flatBomb = zuno::testing::withExpandingEntity(
        "<plugins><plugin><title>" + zuno::testing::entityReferences(250000) + "</title></plugin></plugins>");
    // The last case declares no entity at all and is refused all the same: the declaration itself
    // is the ground, not what it contains.
    const struct {
        const char *what;
        QByteArray xml;
    } cases[] = {
        {"nested entities", entityBomb},
        {"one entity referenced a quarter million times", flatBomb},
        {"an external entity", QStringLiteral("<!DOCTYPE plugins [<!ENTITY ext SYSTEM \"file://%1\">]>"
                                              "<plugins><plugin><title>[&ext;]</title></plugin></plugins>")
                                   .arg(secret)
                                   .toUtf8()},
        {"a declaration without entities",
         "<!DOCTYPE plugins><plugins><plugin><title>T</title></plugin></plugins>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = write(QStringLiteral("plugin.xml"), c.xml);
        std::optional<OVPluginFactory::PluginList> plugins;
        const QString trace = stderrOf([&] { plugins = OVPluginFactory::initFromFile(path); });
        EXPECT_EQ(textsOf(plugins), std::nullopt);
        // The reason comes from the constant of the shared XML guard, so the wording is not
        // repeated here; the path shows which file was refused.
        EXPECT_TRUE(trace.contains(QStringLiteral("Unable to load plugin file %1 as XML: %2")
                                       .arg(path, zuno::platform::XmlDocumentTypeRefusedText)))
            << trace.toStdString();
    }
}

TEST_F(FactoryTest, PropertyListsNeedATitleAndAnIdForTheirPriority)
{
    QImage icon(2, 2, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    // Saved in the home folder for the imagepath "~/icon.png" at the end of this test.
    ASSERT_TRUE(icon.save(folders.home() + QStringLiteral("/icon.png")));
    struct Case {
        const char *what;
        QVariantMap dictionary;
        std::optional<QList<Texts>> expected;
        // What follows the path in the message on stderr; an empty string means that nothing at
        // all may be written.
        const char *trace;
    };
    const QList<Case> cases = {
        {"a title, subtitle and address",
         {{"title", "T"},
          {"subtitle", "S"},
          {"url", "example.test/a b"},
          {"id", "com.example.t"},
          {"priority", "4"}},
         QList<Texts>{{"T", "S", "http://example.test/a%20b"}},
         ""},
        {"an empty title gives none", {{"title", ""}, {"subtitle", "S"}, {"url", "u"}}, std::nullopt, ""},
        {"no title gives none", {{"subtitle", "S"}}, std::nullopt, ""},
        {"a priority without id is rejected", {{"title", "T"}, {"priority", "1"}}, std::nullopt, "as XML: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path =
            write(QStringLiteral("plugin.plist"), zuno::platform::propertyListToXml(c.dictionary));
        std::optional<OVPluginFactory::PluginList> plugins;
        const QString trace = stderrOf([&] { plugins = OVPluginFactory::initFromFile(path); });
        EXPECT_EQ(textsOf(plugins), c.expected);
        // Only the start of the message is compared, so the reason after "as XML: " is left open.
        if (*c.trace) {
            EXPECT_TRUE(trace.contains(QStringLiteral("Unable to load plugin file %1 %2").arg(path, c.trace)))
                << trace.toStdString();
        } else {
            EXPECT_EQ(trace, "");
        }
    }
    // The first case's priority was filed under its id, and the cases after it left it there.
    EXPECT_EQ(services.priorities.value("com.example.t"), "4");

    const QString withIcon =
        write(QStringLiteral("icon.plist"),
              zuno::platform::propertyListToXml(QVariantMap{{"title", "T"}, {"imagepath", "~/icon.png"}}));
    const auto plugins = OVPluginFactory::initFromFile(withIcon);
    // Fatal, because the next line reads the first plug-in out of the optional.
    ASSERT_TRUE(plugins);
    EXPECT_FALSE(plugins->at(0)->image().isNull()) << "\"~\" is the home folder";
}

TEST_F(FactoryTest, FilesOfNoKindGiveNothingQuietly)
{
    struct Case {
        const char *what;
        QByteArray content;
    };
    // The last one is a well-formed property list whose root is an array, so it gets past the
    // parser and fails only for lack of a dictionary.
    const QList<Case> cases = {
        {"plain text", "just some words\n"},
        {"an empty file", ""},
        {"a property list that is no dictionary", zuno::platform::propertyListToXml(QVariantList{1, 2})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = write(QStringLiteral("file"), c.content);
        std::optional<OVPluginFactory::PluginList> plugins;
        // The comparison is with the whole of stderr, so a single warning fails the case.
        EXPECT_EQ(stderrOf([&] { plugins = OVPluginFactory::initFromFile(path); }), "");
        EXPECT_FALSE(plugins);
    }
    // A folder with an Info.plist but no library is no bundle either.
    const QString bundle = folders.root.makePath(QStringLiteral("plugins/NoLibrary.ovplugin"));
    // The Info.plist names NoLibrary.so, but no such file is written, so the folder has the look
    // of a bundle and nothing to load.
    folders.root.writeFile(
        QStringLiteral("plugins/NoLibrary.ovplugin/Contents/Info.plist"),
        zuno::platform::propertyListToXml(QVariantMap{{"CFBundleExecutable", "NoLibrary.so"}}));
    EXPECT_EQ(stderrOf([&] { EXPECT_FALSE(OVPluginFactory::initFromFile(bundle)); }), "");
}
