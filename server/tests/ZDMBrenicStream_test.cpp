// The configuration document is read while it streams; its record's constructor still reads a
// tree. Both must hold the same record, and a document that is not well-formed none of its
// values.

#include "server/ZDMBrenic.h"
#include "server/tests/ZDMTestSupport.h"
#include "testing/HostileXml.h"
#include "testing/TempRoot.h"

using namespace zuno::server;
using namespace zuno::server::testing;

namespace {

// Keeps a list that is not there apart from an empty one: null gives "(none)", an empty list "[]",
// and two records something like "[A #1, B #2]". Both readers therefore have to agree on that
// difference too, and on the order of the records.
template <class Record> QString listed(const ZDMRecordList<Record> &list)
{
    if (!list)
        return QStringLiteral("(none)");
    QStringList records;
    for (const auto &record : *list)
        records.append(QStringLiteral("%1 #%2").arg(record->name()).arg(record->objectId()));
    return QLatin1Char('[') + records.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// What the record holds, down to a field or two of each record it holds.
QStringList contents(const ZDMBrenic &b)
{
    // A null text and an empty one print differently here, so a reader that mixes up a missing
    // element with an empty one is caught.
    QStringList lines = Fields()
                            .base(b)
                            .text("institution", b.institution())
                            .text("product", b.product())
                            .text("ovanePath", b.ovanePath())
                            .text("vrqUrl", b.vrqUrl())
                            .flag("validCertificate", b.validCertificate());
    lines << listed(b.configs()) << listed(b.groups()) << listed(b.packages()) << listed(b.scripts())
          << listed(b.fileServers()) << listed(b.softwareUpdateServers()) << listed(b.buildings())
          << listed(b.departments()) << listed(b.directoryBindings()) << listed(b.netBootServers())
          << listed(b.printers()) << listed(b.dockItems()) << listed(b.computers())
          << listed(b.computerGroups()) << listed(b.networkSegments()) << listed(b.privileges())
          << listed(b.peripheralTypes());
    // The guard is needed because a record may have no computers. The lines are then left out, so
    // two records of which only one has a computer also differ in length.
    if (b.computers() && !b.computers()->isEmpty()) {
        const ZDMComputer &first = *b.computers()->first();
        lines << Fields()
                     .text("macAddress", first.macAddress())
                     .text("username", first.username())
                     .integer("departmentID", first.departmentID())
                     .integer("lifeExpectancy", first.lifeExpectancy());
    }
    if (b.scripts() && !b.scripts()->isEmpty())
        lines << Fields().texts("parameters", b.scripts()->first()->parameters());
    // Used without a check, as are the preferences and the errors below. The default record goes
    // through this function too, so these parts have to exist even when nothing was read.
    const auto thisComputer = b.thisComputer();
    lines << Fields()
                 .text("randomDelay", b.globalPrefs()->randomDelay())
                 .flag("ldap", b.kesmarPrefs()->isLdapEnabled())
                 .flag("gsx", b.kesmarPrefs()->isGsxEnabled())
                 .record("computerInfo", thisComputer->computerInfo())
                 .text("peripherals", listed(thisComputer->peripherals()))
                 .text("lastError", b.errors()->lastError());
    return lines;
}

// The loaded tree is a temporary that lives until the end of the full expression, so it is still
// there while the constructor reads it and contents() lists the result.
QStringList treeContents(const QByteArray &document)
{
    return contents(ZDMBrenic(ZDMBase::loadXmlData(document).get()));
}

QStringList streamContents(const QByteArray &document)
{
    return contents(*ZDMBase::initWithXmlData<ZDMBrenic>(document));
}

} // namespace

TEST(ZDMBrenicStream, TheStreamedDocumentHoldsWhatItsTreeGives)
{
    // Texts by the reader's rule, the first element of a name, an attribute before an element,
    // elements at other depths left alone, a list over several containers.
    const QByteArray edges = R"(<?xml version="1.0"?>
<brenic vrq_url="">
  <vrq_url>from the element</vrq_url>
  <product> Kesmar <!-- a note --> Server <b>bold</b> X<![CDATA[ left out ]]> </product>
  <product>a second product</product>
  <ovane_path/>
  <valid_certificate> +0010 </valid_certificate>
  <elsewhere><buildings><building><id>99</id></building></buildings><institution>no</institution></elsewhere>
  <buildings>
    <building><id>1</id><name>A</name><building><id>98</id></building></building>
    <notABuilding><id>97</id></notABuilding>
  </buildings>
  <buildings><building id="2"><name>B</name></building></buildings>
  <globalPrefs><randomDelay>5</randomDelay></globalPrefs>
  <globalPrefs><randomDelay>6</randomDelay></globalPrefs>
  <kesmarPrefs gsx=""><ldap>yes</ldap></kesmarPrefs>
  <thisComputer><computer_info><name>lab</name></computer_info>
    <peripherals><peripheral><name>Mouse</name></peripheral></peripherals></thisComputer>
  <computers><computer mac="00:16"><id>3</id><name>c</name><department> 61 apples</department>
    <username/><unknown>x</unknown></computer></computers>
  <scripts><script><id>4</id><parameters><a>1</a><b/><c><d>2</d></c></parameters><parameters><e/></parameters></script></scripts>
  <privileges><privilege> Read <x>not this</x> Reports </privilege><privilege/></privileges>
</brenic>
)";
    // The fixtures cover a full, a minimal and an odd document; the name is printed because a
    // failure inside the loop would not say which one it was.
    for (const char *name : {"brenic-full.xml", "brenic-minimal.xml", "brenic-edges.xml"})
        EXPECT_EQ(streamContents(fixtureBytes(name)), treeContents(fixtureBytes(name))) << name;
    // Nothing is compared with fixed values, so a change to how the tree is read has to be made in
    // the streaming reader as well. The ids 97 to 99 are traps: another element name inside
    // buildings, a building within a building, and a whole list under an unrelated element.
    EXPECT_EQ(streamContents(edges), treeContents(edges));
    // The same document as decoded text has to give the same record as its bytes.
    EXPECT_EQ(contents(*ZDMBase::initWithXmlString<ZDMBrenic>(QString::fromUtf8(edges))),
              treeContents(edges));

    zuno::testing::ScopedTempRoot root;
    // Reading from a file is a further way in and is held to the same result, here with the full
    // fixture.
    const QString path = root.writeFile("brenic.xml", fixtureBytes("brenic-full.xml"));
    EXPECT_EQ(contents(*ZDMBase::initWithContentsOfURL<ZDMBrenic>(QUrl::fromLocalFile(path))),
              treeContents(fixtureBytes("brenic-full.xml")));
}

// A streaming reader has already taken in values by the time it meets the mistake, so this checks
// that none of them are left in the record the caller gets.
TEST(ZDMBrenicStream, ADocumentThatIsNotWellFormedGivesTheDefaults)
{
    const QStringList defaults = contents(ZDMBrenic());
    // Holds an institution and a complete building before it stops inside an open computer. A
    // value kept from the part already read would therefore show up in the comparison with the
    // defaults.
    const QByteArray start = "<brenic><institution>North</institution><buildings><building><id>1</id>"
                             "</building></buildings><computers><computer><id>2</id>";
    // asText: the document's text is not well-formed either (bytes that are not UTF-8 are, once
    // decoded, replacement characters).
    const struct {
        const char *what;
        QByteArray document;
        // True unless a case says otherwise; only the last one does. There the byte 0xFF turns
        // into a replacement character on decoding, and the text is then a valid document with an
        // institution.
        bool asText = true;
    } cases[] = {
        {"cut short in a computer", start},
        {"a mismatched tag in a computer", start + "</name></computer></computers></brenic>"},
        {"a second root", start + "</computer></computers></brenic><brenic/>"},
        {"text after the root", start + "</computer></computers></brenic>tail"},
        {"a document type",
         zuno::testing::withExpandingEntity("<brenic><institution>" + zuno::testing::entityReferences() +
                                            "</institution></brenic>")},
        {"no root", "<?xml version=\"1.0\"?>"},
        {"bytes that are not UTF-8", "<brenic><institution>\xff</institution></brenic>", false},
    };
    // Each capture has to be ended before the next round begins, because Google Test allows only
    // one for standard error at a time. What it caught is thrown away, so the cases do not fill
    // the test's output.
    for (const auto &c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(streamContents(c.document), defaults) << c.what;
        ::testing::internal::GetCapturedStderr();
        if (c.asText) {
            EXPECT_EQ(contents(*ZDMBase::initWithXmlString<ZDMBrenic>(QString::fromUtf8(c.document))),
                      defaults)
                << c.what;
        }
    }
    zuno::testing::ScopedTempRoot root;
    // A file that does not exist counts as a document without values: the result is a default
    // record, never a null pointer, since it is dereferenced right here.
    EXPECT_EQ(
        contents(*ZDMBase::initWithContentsOfURL<ZDMBrenic>(QUrl::fromLocalFile(root.path() + "/none.xml"))),
        defaults);
}
