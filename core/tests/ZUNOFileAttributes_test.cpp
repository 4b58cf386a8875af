/*
 * Checks how mode bits, owner, group, type and size are kept in one attribute dictionary and read
 * back through accessors. The mode can come from octal text, a number or a dictionary, and the
 * nine permission accessors work on that single stored value. A mode of 0 or a null owner is held
 * as a missing key, so the tests look at the raw dictionary as well as at the accessors.
 */
#include "core/ZUNOFileAttributes.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

using namespace zuno::core;
using namespace zuno::platform;

TEST(ZUNOFileAttributes, OctalPermissions)
{
    // Each digit is added after multiplying by 8: "18" gives 1 * 8 + 8 = 16, which is 020 and is
    // written back as "20". In the same way "9" gives 9, which is 1 * 8 + 1 and so is written as
    // "11".
    const struct {
        const char *octal;
        uint perms;
        const char *written;
    } cases[] = {
        {"755", 0755, "755"},    {"644", 0644, "644"}, {"0640", 0640, "640"},
        {"4755", 04755, "4755"}, {"7", 07, "7"},       {"", 0, "0"},
        {"0", 0, "0"},           {"9", 9, "11"}, // digits are not checked: 9 counts as nine
        {"18", 020, "20"},
    };
    for (const auto &c : cases) {
        const ZUNOFileAttributes attributes = ZUNOFileAttributes::withOctalPermissions(c.octal);
        EXPECT_EQ(attributes.perms(), c.perms) << c.octal;
        EXPECT_EQ(attributes.octalPerms(), c.written) << c.octal;
        EXPECT_EQ(attributes.attributes().contains(NSFilePosixPermissions), c.perms != 0) << c.octal;
    }
}

TEST(ZUNOFileAttributes, EachAccessorOwnsOneBitAndLeavesTheOthers)
{
    using Getter = bool (ZUNOFileAttributes::*)() const;
    using Setter = void (ZUNOFileAttributes::*)(bool);
    const struct {
        const char *name;
        Getter get;
        Setter set;
        uint bit;
    } cases[] = {
        {"ownerReadable", &ZUNOFileAttributes::ownerReadable, &ZUNOFileAttributes::setOwnerReadable, 0400},
        {"ownerWritable", &ZUNOFileAttributes::ownerWritable, &ZUNOFileAttributes::setOwnerWritable, 0200},
        {"ownerExecutable", &ZUNOFileAttributes::ownerExecutable, &ZUNOFileAttributes::setOwnerExecutable,
         0100},
        {"groupReadable", &ZUNOFileAttributes::groupReadable, &ZUNOFileAttributes::setGroupReadable, 0040},
        {"groupWritable", &ZUNOFileAttributes::groupWritable, &ZUNOFileAttributes::setGroupWritable, 0020},
        {"groupExecutable", &ZUNOFileAttributes::groupExecutable, &ZUNOFileAttributes::setGroupExecutable,
         0010},
        {"worldReadable", &ZUNOFileAttributes::worldReadable, &ZUNOFileAttributes::setWorldReadable, 0004},
        {"worldWritable", &ZUNOFileAttributes::worldWritable, &ZUNOFileAttributes::setWorldWritable, 0002},
        {"worldExecutable", &ZUNOFileAttributes::worldExecutable, &ZUNOFileAttributes::setWorldExecutable,
         0001},
    };
    for (const auto &c : cases) {
        // 04755 has a bit above the nine permissions, so it shows that setting or clearing one of
        // them leaves the higher bits alone. For example 0644 with 0020 set is 0664, and with 0400
        // cleared it is 0244.
        for (const uint start : {0u, 0644u, 0777u, 04755u}) {
            ZUNOFileAttributes attributes(start);
            EXPECT_EQ((attributes.*c.get)(), (start & c.bit) != 0) << c.name << " of " << start;
            (attributes.*c.set)(true);
            EXPECT_EQ(attributes.perms(), start | c.bit) << c.name << " set on " << start;
            (attributes.*c.set)(false);
            EXPECT_EQ(attributes.perms(), start & ~c.bit) << c.name << " cleared on " << start;
        }
    }
    ZUNOFileAttributes attributes(0644);
    attributes.setGroupWritable(true);
    EXPECT_EQ(attributes.octalPerms(), "664");
    // The nine permissions take positions 0 to 8, so 9 is the first one outside: the call is
    // ignored and 0664 stays. A negative position reads as not permitted.
    attributes.setPermission(true, 9);
    EXPECT_EQ(attributes.perms(), 0664u) << "positions beyond the nine bits are never set";
    EXPECT_FALSE(attributes.permissionAtPosition(-1));
}

TEST(ZUNOFileAttributes, ClearingTheLastBitRemovesThePermissionsKey)
{
    ZUNOFileAttributes attributes(0400);
    // 0400 is the one bit held here, so clearing it brings the mode to 0. The key is then removed,
    // not kept with the value 0, and octalPerms() answers "0" for the missing key.
    attributes.setOwnerReadable(false);
    EXPECT_FALSE(attributes.attributes().contains(NSFilePosixPermissions));
    EXPECT_EQ(attributes.octalPerms(), "0");
}

TEST(ZUNOFileAttributes, DictionaryIsCopiedWithPermissionsOwnerAndGroupSetAgain)
{
    // Type and size pass through the copy as they are, but permissions go through the same rule as
    // the setter: the explicit 0 is dropped. The owner is absent here and must not turn up as an
    // empty entry.
    const QVariantMap dictionary = {{NSFilePosixPermissions, 0u},
                                    {NSFileType, NSFileTypeRegular},
                                    {NSFileSize, 12},
                                    {NSFileGroupOwnerAccountName, "staff"}};
    const ZUNOFileAttributes attributes(dictionary);
    EXPECT_FALSE(attributes.attributes().contains(NSFilePosixPermissions)) << "mode 0 leaves no key";
    EXPECT_FALSE(attributes.attributes().contains(NSFileOwnerAccountName));
    EXPECT_EQ(attributes.group(), "staff");
    EXPECT_TRUE(attributes.isFile());
    EXPECT_EQ(attributes.fileSize(), 12u);
    EXPECT_TRUE(ZUNOFileAttributes(QVariantMap()).attributes().isEmpty());

    ZUNOFileAttributes owned(0755, "root", "wheel");
    EXPECT_EQ(owned.owner(), "root");
    owned.setOwner(QString());
    EXPECT_FALSE(owned.attributes().contains(NSFileOwnerAccountName));
}

TEST(ZUNOFileAttributes, OnlyRegularFilesHaveASize)
{
    const struct {
        QString type;
        bool file, folder, link;
    } cases[] = {
        {NSFileTypeRegular, true, false, false},
        {NSFileTypeDirectory, false, true, false},
        {NSFileTypeSymbolicLink, false, false, true},
        {NSFileTypeSocket, false, false, false},
    };
    for (const auto &c : cases) {
        // The same size of 4096 is stored for each type, so the 0 expected for folders, links and
        // sockets follows from the type, not from a missing size entry.
        const ZUNOFileAttributes attributes(QVariantMap{{NSFileType, c.type}, {NSFileSize, 4096}});
        EXPECT_EQ(attributes.isFile(), c.file) << c.type.toStdString();
        EXPECT_EQ(attributes.isDirectory(), c.folder) << c.type.toStdString();
        EXPECT_EQ(attributes.isSymbolicLink(), c.link) << c.type.toStdString();
        EXPECT_EQ(attributes.fileSize(), c.file ? 4096u : 0u) << c.type.toStdString();
    }
}
