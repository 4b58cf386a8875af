// ZUNOCore alone: the program links nothing else of the core, so the link proves that every
// symbol of the library resolves, the start proves that it loads, and each test runs a class
// of one part from it.

#include "core/ZUNOSsh.h"
#include "core/ZUNOString.h"
#include "core/ui/ZUNOTextColorValueTransformer.h"
#include "packaging/ZUNOTool.h"
#include "packaging/format/PosixCksum.h"
#include "server/ZDMBuilding.h"

#include <QColor>
#include <QFile>
#include <gtest/gtest.h>

using namespace zuno;

TEST(ZUNOCoreParts, TheCoreTrims)
{
    EXPECT_EQ(core::ZUNOString::trim(QStringLiteral(" a\n")), QStringLiteral("a"));
}

TEST(ZUNOCoreParts, TheSshPartKnowsItsLibrary)
{
    EXPECT_FALSE(core::ZUNOSsh::libraryVersion().isEmpty());
}

TEST(ZUNOCoreParts, TheUiKitTransformsValues)
{
    EXPECT_EQ(core::ZUNOTextColorValueTransformer::transformedValue(true), QColor(Qt::white));
}

TEST(ZUNOCoreParts, TheServerRecordsStartEmpty)
{
    const server::ZDMBuilding building;
    EXPECT_EQ(building.objectId(), -1);
}

TEST(ZUNOCoreParts, PackagingSplitsToolOutput)
{
    packaging::ToolLineSplitter splitter;
    EXPECT_EQ(splitter.feed(QStringLiteral("a\nb")), QStringList{QStringLiteral("a")});
    EXPECT_EQ(splitter.finish(), QStringLiteral("b"));
}

TEST(ZUNOCoreParts, ThePackageFormatsChecksum)
{
    EXPECT_EQ(packaging::PosixCksum().value(), 4294967295u) << "cksum of no bytes";
}

TEST(ZUNOCoreParts, TheOutlineCarriesItsLinkBadge)
{
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/ZUNOCore/SymbolicLink.png")));
}
