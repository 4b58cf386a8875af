/*
 * Holds the streaming element reader to the tree loader: both have to find the same text in a
 * document and refuse the same documents. Two helpers bring their results into one list format, so
 * the tests can compare them directly. The reader moves forward only, which fixes the order of
 * calls: the root first, then its attributes, then each child read or skipped, and the rest of the
 * document last. An error behind the root shows up only in that last step.
 */
#include "core/ZUNOXmlElementReader.h"
#include "core/ZUNOXmlLoader.h"
#include "core/ZUNOXmlNode.h"
#include "platform/XmlStreamGuard.h"
#include "testing/HostileXml.h"

#include <gtest/gtest.h>

using namespace zuno::core;

namespace {

// "name: text" for each child of the root as the loader's tree has it, and the root's own text.
QStringList treeTexts(const QString &xml)
{
    const std::shared_ptr<ZUNOXmlNode> root = ZUNOXmlLoader().loadXmlString(xml);
    if (!root)
        return {QStringLiteral("(does not parse)")};
    QStringList texts;
    for (const ZUNOXmlNode *child : root->children())
        texts.append(child->name() + QStringLiteral(": ") + child->text());
    return texts << QStringLiteral("root: ") + root->text();
}

// The same as the element reader reads them.
QStringList streamTexts(const QString &xml)
{
    QStringList texts;
    {
        QXmlStreamReader reader(xml);
        ZUNOXmlElementReader element(reader);
        if (!element.readRootElement())
            return {QStringLiteral("(does not parse)")};
        // readText takes the child up to its end, so the next round starts at its sibling.
        // Elements nested in the child are never returned as children of the root.
        while (element.readNextChild()) {
            // Copied before readText moves the stream on to other elements.
            const QString name = element.name().toString();
            texts.append(name + QStringLiteral(": ") + element.readText());
        }
        // The root may be fine while something after it is not, so the texts count only once the
        // document has been read to its end.
        if (!element.readRestOfDocument())
            return {QStringLiteral("(does not parse)")};
    }
    // The first pass has used up the root while visiting its children, and the stream cannot go
    // back. The root's own text therefore needs a second reader over the same string.
    QXmlStreamReader reader(xml);
    ZUNOXmlElementReader element(reader);
    element.readRootElement();
    return texts << QStringLiteral("root: ") + element.readText();
}

bool streamParses(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    ZUNOXmlElementReader element(reader);
    if (!element.readRootElement())
        return false;
    // Passes over the whole content of the root. An error met on the way is not looked at here but
    // makes the next call return false.
    element.skipElement();
    return element.readRestOfDocument();
}

} // namespace

TEST(ZUNOXmlElementReader, AnElementsTextIsTheLoadersText)
{
    // No expected texts stand here, since the loader's tree is the measure. A document added to
    // the list has to be well-formed: both helpers answer a broken one with the same marker, and
    // the comparison would then prove nothing about its text.
    const char *const documents[] = {
        "<r><a>  padded  </a><b/><c></c></r>",
        "<r><a>before<inner>not mine</inner>after</a></r>",
        "<r><a> one <!-- a comment --> run </a><b>x<?pi data?>y</b></r>",
        "<r><a>x<![CDATA[ left out ]]>y</a></r>",
        "<r><a>Tom &amp; Jerry &#x263A;</a><b>\n\t lines\n  of text \n</b></r>",
        "<r> root <a>x</a> text <b/>\n</r>",
        "<r><a> <b> deep <c>deeper</c> </b> tail </a><a>second</a></r>",
        "<ns:r xmlns:ns='urn:x'><ns:a>prefixed</ns:a></ns:r>",
    };
    for (const char *document : documents) {
        const QString xml = QString::fromUtf8(document);
        EXPECT_EQ(streamTexts(xml), treeTexts(xml)) << document;
    }
}

TEST(ZUNOXmlElementReader, ReadsAttributesBeforeTheContent)
{
    // The prefix p is not declared anywhere. A reader that processes namespaces would report an
    // error, so this also shows that names are taken just as they are written.
    QXmlStreamReader reader(QByteArray("<r a='1' empty='' p:b='2'><c a='3'/></r>"));
    ZUNOXmlElementReader element(reader);
    ASSERT_TRUE(element.readRootElement());
    QString value;
    EXPECT_TRUE(element.attribute(u"a", &value));
    EXPECT_EQ(value, "1");
    EXPECT_TRUE(element.attribute(u"empty", &value));
    // An attribute that is present but empty gives an empty, non-null value and true, whereas a
    // missing one gives false.
    EXPECT_TRUE(value.isEmpty() && !value.isNull());
    EXPECT_TRUE(element.attribute(u"p:b", &value)) << "a prefix stays part of the name";
    EXPECT_FALSE(element.attribute(u"missing", &value));
    ASSERT_TRUE(element.readNextChild());
    EXPECT_EQ(element.name(), u"c");
    // After the move to the child, attributes are the child's own: the same name now gives 3 and
    // no longer the root's 1.
    EXPECT_TRUE(element.attribute(u"a", &value));
    EXPECT_EQ(value, "3");
    element.skipElement();
    EXPECT_FALSE(element.readNextChild());
    EXPECT_TRUE(element.readRestOfDocument());
}

TEST(ZUNOXmlElementReader, ADocumentThatIsNotWellFormedEndsTheReading)
{
    // The second root and the trailing text follow a complete root element, so they are found only
    // by reading on to the end of the document.
    const struct {
        const char *what;
        QByteArray xml;
    } cases[] = {
        {"empty", ""},
        {"cut short", "<r><a>text</a>"},
        {"mismatched", "<r><a></b></r>"},
        {"a second root", "<r/><r/>"},
        {"text after the root", "<r/>tail"},
        {"an undeclared entity", "<r>&nothing;</r>"},
        {"a document type",
         zuno::testing::withExpandingEntity("<r>" + zuno::testing::entityReferences() + "</r>")},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(streamParses(c.xml)) << c.what;
        EXPECT_FALSE(ZUNOXmlLoader().loadXmlData(c.xml)) << c.what << ": the loader agrees";
    }
    // A document type stands before the root, so the refusal already stops readRootElement. The
    // reason is then found on the QXmlStreamReader itself.
    QXmlStreamReader reader(zuno::testing::withExpandingEntity("<r>&e;</r>"));
    ZUNOXmlElementReader element(reader);
    EXPECT_FALSE(element.readRootElement());
    EXPECT_EQ(reader.errorString(), zuno::platform::XmlDocumentTypeRefusedText);
}
