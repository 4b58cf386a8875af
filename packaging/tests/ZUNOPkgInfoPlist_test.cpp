/*
 * Pins down how a package's Info.plist values are created, read, changed and turned into the flat
 * package-info description. A new list starts with a full dictionary of defaults, and reading
 * package-info text also ends with the full set of keys. Reading a property list file instead
 * keeps just what the file holds, and a file that yields no dictionary gives an object whose
 * getters return empty values. Copies of an object share the dictionary, so a setter called on one
 * shows in the other. The last test closes the circle: setters, flat description, XML text, and
 * back to a list.
 */
#include "packaging/ZUNOFlatPkgInfoXml.h"
#include "packaging/ZUNOPkgInfoPlist.h"
#include "platform/PropertyList.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

using namespace zuno::packaging;

namespace {

// {CFBundleIdentifier = "com.example.tool"; IFMajorVersion = "2";
//  IFPkgFlagInstalledSize = 42; IFPkgFlagRootVolumeOnly = true} in binary form.
const char BinaryInfoPlist[] =
    "62706c6973743030d401020304050607085f1012434642756e646c654964656e7469666965725e49464d61"
    "6a6f7256657273696f6e5f10164946506b67466c6167496e7374616c6c656453697a655f10174946506b6746"
    "6c6167526f6f74566f6c756d654f6e6c795f1010636f6d2e6578616d706c652e746f6f6c5132102a09081126"
    "354e687b7d7f0000000000000101000000000000000900000000000000000000000000000080";

using PkgInfoPlistFileTest = zuno::testing::TempRootTest;

} // namespace

TEST(ZUNOPkgInfoPlist, ANewListHoldsThePackageDefaults)
{
    const ZUNOPkgInfoPlist plist;
    EXPECT_EQ(plist.bundleIdentifier(), QString());
    EXPECT_EQ(plist.bundleVersion(), QStringLiteral("1.0"));
    EXPECT_EQ(plist.ifMajorVersion(), QStringLiteral("1"));
    EXPECT_EQ(plist.ifMinorVersion(), QStringLiteral("0"));
    EXPECT_EQ(plist.authorizationActionType(), QStringLiteral("RootAuthorization"));
    EXPECT_EQ(plist.restartActionType(), QStringLiteral("None"));
    EXPECT_EQ(plist.installedSize(), 0);
    EXPECT_FALSE(plist.rootVolumeOnly());

    const QVariantMap &map = *plist.infoPlist();
    // The count guards the whole set of default keys, and the reader of package-info text below is
    // held to the same 18.
    EXPECT_EQ(map.size(), 18);
    // The value is a string, not a number: 0.1 stored in single precision and printed as a double
    // gives exactly these digits.
    const QVariant format = map.value(QStringLiteral("IFPkgFormatVersion"));
    EXPECT_EQ(format.typeId(), QMetaType::QString);
    EXPECT_EQ(format.toString(), QStringLiteral("0.10000000149011612"));
    // One comparison serves all the flags: the expected value is itself the test for
    // IFPkgFlagFollowLinks, so that flag must be true and every other boolean default false.
    for (const auto &[key, value] : map.asKeyValueRange()) {
        if (value.typeId() == QMetaType::Bool) {
            EXPECT_EQ(value.toBool(), key == QLatin1String("IFPkgFlagFollowLinks")) << qPrintable(key);
        }
    }
}

TEST(ZUNOPkgInfoPlist, CopiesShareOneDictionary)
{
    ZUNOPkgInfoPlist plist;
    const ZUNOPkgInfoPlist copy = plist;
    // Set after the copy was made, so the copy can show the value just when both use the same
    // dictionary. The setter also reduces the identifier: é becomes e and the space goes, turning
    // "Café Tool.app" into "CafeTool.app".
    plist.setBundleIdentifier(QStringLiteral("Café Tool.app"));
    EXPECT_EQ(copy.bundleIdentifier(), QStringLiteral("CafeTool.app"));
    EXPECT_EQ(copy.infoPlist()->value(QStringLiteral("CFBundleIdentifier")), QStringLiteral("CafeTool.app"));
}

TEST_F(PkgInfoPlistFileTest, ReadsXmlAndBinaryFilesWithoutAddingDefaults)
{
    const QVariantMap dictionary{{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.example.tool")},
                                 {QStringLiteral("IFMajorVersion"), QStringLiteral("2")},
                                 {QStringLiteral("IFPkgFlagInstalledSize"), qint64(42)},
                                 {QStringLiteral("IFPkgFlagRootVolumeOnly"), true}};
    const QString xmlPath = root.makePath(QStringLiteral("xml/Info.plist"));
    ASSERT_TRUE(zuno::platform::writePropertyList(xmlPath, dictionary));
    const QString binaryPath =
        root.writeFile(QStringLiteral("binary/Info.plist"), QByteArray::fromHex(BinaryInfoPlist));

    // Both encodings hold the same four entries, so one set of expectations covers the XML reader
    // and the binary one.
    for (const QString &path : {xmlPath, binaryPath}) {
        SCOPED_TRACE(qPrintable(path));
        const ZUNOPkgInfoPlist plist = ZUNOPkgInfoPlist::fromPlistFile(path);
        // Must stop the test on failure, because the next line dereferences the pointer.
        ASSERT_TRUE(plist.infoPlist());
        EXPECT_EQ(*plist.infoPlist(), dictionary);
        EXPECT_EQ(plist.bundleIdentifier(), QStringLiteral("com.example.tool"));
        EXPECT_EQ(plist.ifMajorVersion(), QStringLiteral("2"));
        EXPECT_EQ(plist.installedSize(), 42);
        EXPECT_TRUE(plist.rootVolumeOnly());
        // The file has no version key, and the default "1.0" of a new list must not appear in its
        // place.
        EXPECT_EQ(plist.bundleVersion(), QString());
    }
}

TEST_F(PkgInfoPlistFileTest, AnUnreadableFileGivesAListWithoutValues)
{
    // A well-formed property list whose root is an array, so it fails for a different reason than
    // the missing file but must end in the same state.
    const QString notAList = root.makePath(QStringLiteral("array.plist"));
    ASSERT_TRUE(zuno::platform::writePropertyList(notAList, QVariantList{1, 2}));
    for (const QString &path : {root.makePath(QStringLiteral("missing.plist")), notAList}) {
        ZUNOPkgInfoPlist plist = ZUNOPkgInfoPlist::fromPlistFile(path);
        EXPECT_FALSE(plist.infoPlist());
        // With no dictionary to write to, the setter has no effect and does not create one; the
        // getter on the next line still returns an empty string.
        plist.setBundleVersion(QStringLiteral("2.0"));
        EXPECT_EQ(plist.bundleVersion(), QString());
        EXPECT_EQ(plist.authorizationActionType(), QString());
        EXPECT_EQ(plist.installedSize(), 0);
        EXPECT_FALSE(plist.rootVolumeOnly());
    }
}

TEST(ZUNOPkgInfoPlist, ReadsAPackageInfoText)
{
    struct Case {
        const char *xml;
        const char *identifier;
        const char *version;
        const char *authorization;
        const char *restart;
        qint64 size;
    };
    // The first row reduces the identifier as the setter does and takes the size from the first
    // payload, 120, not 7 or the sum 127. Attribute values are matched by case: "root" gives
    // RootAuthorization but "Root" gives None, and "Restart" is no restart. The identifier may
    // also be a child element. Text that is not XML leaves the defaults, version "1.0" included,
    // while parsed text without a version gives an empty one.
    const Case cases[] = {
        {R"(<pkg-info identifier="com.exa mple.tööl" version="3.1" auth="root" postinstall-action="restart">
              <payload installKBytes="120" numberOfFiles="4"/><payload installKBytes="7"/></pkg-info>)",
         "com.example.tool", "3.1", "RootAuthorization", "RequiredRestart", 120},
        {R"(<pkg-info identifier="a" auth="Root" postinstall-action="logout"/>)", "a", "", "None",
         "RequiredLogout", 0},
        {R"(<pkg-info postinstall-action="shutdown"><identifier>b.c</identifier></pkg-info>)", "b.c", "",
         "None", "RequiredShutdown", 0},
        {R"(<pkg-info postinstall-action="Restart"/>)", "", "", "None", "None", 0},
        {"not xml", "", "1.0", "RootAuthorization", "None", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml);
        const ZUNOPkgInfoPlist plist = ZUNOPkgInfoPlist::fromPackageInfoXml(QString::fromUtf8(c.xml));
        EXPECT_EQ(plist.bundleIdentifier(), QString::fromUtf8(c.identifier));
        EXPECT_EQ(plist.bundleVersion(), QString::fromUtf8(c.version));
        EXPECT_EQ(plist.authorizationActionType(), QString::fromUtf8(c.authorization));
        EXPECT_EQ(plist.restartActionType(), QString::fromUtf8(c.restart));
        EXPECT_EQ(plist.installedSize(), c.size);
        // Values missing from the text do not remove their keys, so the dictionary keeps its full
        // size in each case.
        EXPECT_EQ(plist.infoPlist()->size(), 18);
    }
}

TEST(ZUNOPkgInfoPlist, ConvertsToTheFlatDescription)
{
    struct Case {
        const char *restartActionType;
        QString expected; // null: no restart action
    };
    // Two plist values share the flat word "restart", so RecommendedRestart does not survive a
    // round trip: "restart" reads back as RequiredRestart. The flat word itself is not a plist
    // value and gives no action.
    const Case cases[] = {
        {"RequiredRestart", QStringLiteral("restart")},
        {"RecommendedRestart", QStringLiteral("restart")},
        {"RequiredLogout", QStringLiteral("logout")},
        {"RequiredShutdown", QStringLiteral("shutdown")},
        {"None", QString()},
        {"restart", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.restartActionType);
        ZUNOPkgInfoPlist plist;
        plist.setRestartActionType(QString::fromUtf8(c.restartActionType));
        EXPECT_EQ(plist.packageInfo().restartAction(), c.expected);
    }

    ZUNOPkgInfoPlist plist;
    plist.setBundleIdentifier(QStringLiteral("com.example.tool"));
    plist.setBundleVersion(QStringLiteral("2.5"));
    plist.setInstalledSize(64);
    plist.setRootVolumeOnly(true);
    const ZUNOFlatPkgInfoXml info = plist.packageInfo();
    EXPECT_TRUE(info.isRootAuth());
    EXPECT_TRUE(info.isRootVolumeOnly());
    EXPECT_EQ(info.fileCount(), 0);
    // The raw string begins and ends with a line break, and both belong to the expected text.
    EXPECT_EQ(plist.packageInfoXml(), QStringLiteral(R"(
<pkg-info format-version="2" identifier="com.example.tool" version="2.5" install-location="/" auth="root">
  <payload installKBytes="64" numberOfFiles="0"/>
</pkg-info>
)"));

    // The flat text can say just whether root is needed. AdminAuthorization is not root, so it
    // comes back as None below, while the logout action returns unchanged.
    plist.setAuthorizationActionType(QStringLiteral("AdminAuthorization"));
    plist.setRestartActionType(QStringLiteral("RequiredLogout"));
    const ZUNOPkgInfoPlist back = ZUNOPkgInfoPlist::fromPackageInfoXml(plist.packageInfoXml());
    EXPECT_EQ(back.bundleIdentifier(), QStringLiteral("com.example.tool"));
    EXPECT_EQ(back.bundleVersion(), QStringLiteral("2.5"));
    EXPECT_EQ(back.authorizationActionType(), QStringLiteral("None"));
    EXPECT_EQ(back.restartActionType(), QStringLiteral("RequiredLogout"));
    EXPECT_EQ(back.installedSize(), 64);
}
