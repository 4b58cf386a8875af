// One flat package component built with the real ditto and mkbom stand-ins.

#include "packaging/ZUNOBasePkgArchive.h"
#include "packaging/ZUNOFlatPkgPayload.h"
#include "packaging/format/BomReader.h"
#include "packaging/tests/PackagingTest.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::packaging;
using namespace zuno::packaging::tests;

using FlatPkgPayloadTest = PackagingTest;

// Builds the same payload without and then with a scripts folder, and compares the resulting
// component folder with what pkgInfo() reports. The payload holds five items: usr, usr/local,
// usr/local/bin, foo and the link foo-latest.
TEST_F(FlatPkgPayloadTest, AComponentHoldsItsDescriptionBillPayloadAndScripts)
{
    ZUNO_SKIP_UNLESS_ROOT(BuildsNeedRoot);
    root.writeFile("payload/usr/local/bin/foo", "foo\n");
    QFile::link("foo", path("payload/usr/local/bin/foo-latest"));
    root.writeFile("scripts/postinstall", "#!/bin/sh\n");
    const struct {
        const char *name;
        QString scripts;
        QStringList items;
    } cases[] = {
        {"without scripts", QString(), {"Bom", "PackageInfo", "Payload"}},
        {"with scripts", path("scripts"), {"Bom", "PackageInfo", "Payload", "Scripts"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases build into out, so the earlier result is cleared away; a leftover item would
        // show up in the list compared below.
        QDir(path("out")).removeRecursively();
        ZUNOBasePkgArchive pkg;
        ZUNOFlatPkgPayload component(pkg);
        component.pkgInfo()->setBundleIdentifier("com.example.foo");
        component.setBasePkgDir(path("out/payload.pkg/"));
        component.setPayloadPath(path("payload"));
        // The first case passes a null path here and expects no Scripts item.
        component.setScriptsPath(c.scripts);
        ASSERT_TRUE(component.buildPackage()) << pkg.lastError().localizedDescription().toStdString();
        EXPECT_EQ(itemsBelow(path("out/payload.pkg")), c.items);
        EXPECT_EQ(component.pkgInfo()->fileCount(), 5);
        EXPECT_EQ(readAll(path("out/payload.pkg/PackageInfo")), component.pkgInfo()->xml().toUtf8());
        // The comparison above would still hold if both sides carried the same wrong count, so the
        // written text is also checked for a literal 5.
        EXPECT_TRUE(readAll(path("out/payload.pkg/PackageInfo")).contains("numberOfFiles=\"5\""));
        BomReader bom;
        EXPECT_TRUE(bom.open(path("out/payload.pkg/Bom")));
        EXPECT_EQ(bom.entries().size(), 6); // "." and the five items
    }
}

TEST_F(FlatPkgPayloadTest, AFailedStepStopsTheComponentWithTheManagersError)
{
    root.writeFile("payload/foo", "foo\n");
    ZUNOBasePkgArchive pkg;
    ZUNOFlatPkgPayload component(pkg);
    // The parent folder is never made, and the last check wants it still absent: a failed build
    // must not create it.
    component.setBasePkgDir(root.path() + "/missing/payload.pkg");
    component.setPayloadPath(path("payload"));
    EXPECT_FALSE(component.buildPackage());
    EXPECT_FALSE(pkg.lastError().isNull());
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/missing"));
}
