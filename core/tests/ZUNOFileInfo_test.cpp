/*
 * Checks reading and writing of one item's attributes, the counting of folder contents, volume
 * figures and the syntax check of scripts, all on real files in a temporary root. A ZUNOFileInfo
 * holds a path and a set of attributes; setAttributes changes only the held set, and
 * writeFilePermissions carries it to disk. For scripts, the first line picks the shell, and
 * validateScriptSyntax leaves the shell and its message in the two "last" accessors. Trace output
 * is captured where a failure is expected, because its text is part of what is checked.
 */
#include "core/ZUNOFileInfo.h"
#include "platform/FileSystem.h"
#include "platform/UserDatabase.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zuno::core;
using zuno::ZUNOError;
using zuno::testing::TempRootTest;

namespace {

class FileInfoTest : public TempRootTest {
protected:
    QString script(const QString &name, const QByteArray &text) const { return root.writeFile(name, text); }

    // What the shell itself says when it reads the script without running it.
    static QString shellVerdict(const QString &shell, const QString &path)
    {
        // "-n" makes the shell parse without executing, and "--" keeps a path from being read as
        // an option. Shells report syntax errors on stderr, so the channels are merged; without
        // that the verdict would come back empty.
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(shell, {"-n", "--", path});
        process.waitForFinished(zuno::testing::scaledMsecs(std::chrono::seconds(10)));
        return QString::fromUtf8(process.readAll()).trimmed();
    }
};

} // namespace

TEST_F(FileInfoTest, ReadsTheItemsOwnAttributes)
{
    const QString file = root.writeFile("a.txt", "0123456789");
    // Owner read and write plus group read are 0400 + 0200 + 0040, the "640" expected below.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    const ZUNOFileInfo info(file);
    EXPECT_TRUE(info.attributes().isFile());
    EXPECT_EQ(info.attributes().fileSize(), 10u);
    EXPECT_EQ(info.attributes().octalPerms(), "640");
    EXPECT_EQ(info.attributes().owner(), zuno::platform::userNameForUid(::geteuid()));
    EXPECT_TRUE(info.attributes().modifiedDate().isValid());

    const QString link = root.path() + "/link";
    ASSERT_TRUE(QFile::link(file, link));
    EXPECT_TRUE(ZUNOFileInfo(link).attributes().isSymbolicLink()) << "a final link is not followed";
}

TEST_F(FileInfoTest, MissingItemGivesEmptyAttributesAndATrace)
{
    ::testing::internal::CaptureStderr();
    // Both traces are written while the object is constructed: the capture ends before any
    // accessor is called.
    ZUNOFileInfo info(root.path() + "/missing");
    const std::string traces = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(info.attributes().attributes().isEmpty());
    EXPECT_NE(traces.find("Unable to access UNIX permissions for file: "), std::string::npos) << traces;
    EXPECT_NE(traces.find("Unable to retrieve file attributes for file "), std::string::npos) << traces;
}

TEST_F(FileInfoTest, WritesTheWholeDictionaryAndReadsItBack)
{
    const QString file = root.writeFile("w.txt", "x");
    ZUNOFileInfo info(file);
    ZUNOFileAttributes attributes = info.attributes();
    attributes.setOctalPerms("604");
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1000000000, Qt::UTC);
    attributes.setModifiedDate(stamp);
    info.setAttributes(attributes);
    ZUNOError error;
    ASSERT_TRUE(info.writeFilePermissions(&error)) << error.localizedDescription().toStdString();
    // A new ZUNOFileInfo reads the mode from disk; asking info itself would only give back the
    // attributes that were just assigned to it.
    EXPECT_EQ(ZUNOFileInfo(file).attributes().octalPerms(), "604");
    EXPECT_EQ(ZUNOFileInfo(file).attributes().modifiedDate(), stamp);

    info.setFilePath(root.path() + "/gone");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(info.writeFilePermissions(&error));
    const std::string traces = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(error.domain(), "NSPOSIXErrorDomain");
    // The trace prints the mode in decimal: 0604 is 6 * 64 + 4 = 388. It also shows that
    // setFilePath kept the attributes assigned earlier, although the new path does not exist.
    EXPECT_NE(traces.find("Unable to assign new permissions (388 "), std::string::npos) << traces;

    info.setFilePath(file);
    attributes.setOwner("no-such-user-here");
    info.setAttributes(attributes);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(info.writeFilePermissions(&error)) << "an unknown owner is refused";
    ::testing::internal::GetCapturedStderr();
}

TEST_F(FileInfoTest, ContentSizeAndCount)
{
    const QString folder = root.makePath("pkg/");
    root.writeFile("pkg/ten.bin", "0123456789");
    QDir().mkpath(folder + "/empty");
    quint64 size = 0;
    quint32 count = 0;
    ZUNOFileInfo(folder).calculateContentSizeAndFileQty(&size, &count);
    // Only file bytes add to the size, while the empty subfolder still adds to the count: ten.bin
    // and empty make 2. The starting folder itself is not counted.
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(count, 2u);

    // A linked folder is counted as one path and not entered.
    root.writeFile("outside/big.bin", QByteArray(1000, 'x'));
    // The link raises the count from 2 to 3. The size stays at 10, so neither the 1000 bytes
    // behind the link nor the length of the link itself is added.
    ASSERT_TRUE(QFile::link(root.path() + "/outside", folder + "/linked"));
    ZUNOFileInfo(folder).calculateContentSizeAndFileQty(&size, &count);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(count, 3u);

    ZUNOFileInfo(folder + "/ten.bin").calculateContentSizeAndFileQty(&size, &count);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(count, 1u);

    ::testing::internal::CaptureStderr();
    const ZUNOFileInfo missing(root.path() + "/missing");
    // The two outputs differ on failure: the size becomes a marker value that must be tested for
    // before any arithmetic, while the count becomes 0. Both overwrite what the previous call left
    // there.
    missing.calculateContentSizeAndFileQty(&size, &count);
    const std::string traces = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(size, ZUNOFileInfo::ContentSizeUnknown);
    EXPECT_EQ(count, 0u);
    EXPECT_NE(traces.find("Unable to find directory size for file path: "), std::string::npos) << traces;
}

TEST_F(FileInfoTest, VolumeFigures)
{
    const ZUNOFileInfo info(root.writeFile("v", "v"));
    // The figures belong to whatever volume holds the temporary root, so only a lower bound can be
    // checked.
    EXPECT_GT(info.volumeContentSize(), 0u);
    EXPECT_GT(info.volumeFileCount(), 0u);
    ::testing::internal::CaptureStderr();
    const ZUNOFileInfo missing(root.path() + "/missing/x");
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(missing.volumeContentSize(), 0u);
    EXPECT_EQ(missing.volumeFileCount(), 0u);
}

TEST_F(FileInfoTest, ScriptShellFromTheFirstLine)
{
    const struct {
        const char *text;
        // The shell is the first word after "#!", without its options. After /usr/bin/env the next
        // word is taken instead: "sh" becomes "/bin/sh", whereas "python" stays a bare name. With
        // env and no further word there is no shell.
        const char *shell; // nullptr: none
    } cases[] = {
        {"#!/usr/bin/env sh\necho\n", "/bin/sh"},
        {"#!/usr/bin/env python\nprint()\n", "python"},
        {"#!/usr/bin/perl -w\n", "/usr/bin/perl"},
        {"#!/bin/bash\n", "/bin/bash"},
        {"#!/bin/zsh -f\r\nexit\n", "/bin/zsh"},
        {"#! /bin/sh\n", ""}, // a space after "#!" gives an empty word
        {"#!/usr/bin/env\n", nullptr},
        {"echo no line\n", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        const QString shell = ZUNOFileInfo(script("s.sh", c.text)).scriptShell();
        // Cases without a shell ask isNull(), because a null QString compares equal to an empty
        // one and EXPECT_EQ could not tell them apart.
        if (!c.shell)
            EXPECT_TRUE(shell.isNull()) << c.text << " gave " << shell.toStdString();
        else
            EXPECT_EQ(shell, QString::fromUtf8(c.shell)) << c.text;
    }
    EXPECT_TRUE(ZUNOFileInfo(root.makePath("folder/")).scriptShell().isNull());

    ::testing::internal::CaptureStderr();
    // The bytes that are not valid UTF-8 stand on the second line, so a good first line is not
    // enough: the text after it must decode too.
    EXPECT_TRUE(ZUNOFileInfo(script("bad.sh", "#!/bin/sh\n\xff\xfe\n")).scriptShell().isNull());
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Unable to read script file: "),
              std::string::npos);
}

TEST_F(FileInfoTest, ShellScriptWithAnUnclosedQuoteFailsWithTheShellsMessage)
{
    const QString path = script("broken.sh", "#!/bin/sh\necho 'open\nexit 0\n");
    ZUNOFileInfo info(path);
    EXPECT_FALSE(info.validateScriptSyntax());
    EXPECT_EQ(info.lastScriptShell(), "/bin/sh");
    EXPECT_FALSE(info.lastScriptValidationError().isEmpty());
    // The wording of a syntax error depends on the installed shell, so the expected text is taken
    // from that shell and not written out here.
    EXPECT_EQ(info.lastScriptValidationError(), shellVerdict("/bin/sh", path));

    // The same object checks the changed file, so the text must be read again on each call, and a
    // pass must clear the message left by the failure.
    root.writeFile("broken.sh", "#!/bin/sh\necho 'closed'\n");
    EXPECT_TRUE(info.validateScriptSyntax());
    EXPECT_TRUE(info.lastScriptValidationError().isNull());
}

TEST_F(FileInfoTest, ShellsAreFoundAtTheirFixedPathsAndNothingRuns)
{
    const QString marker = root.path() + "/ran";
    // The touch line comes before the broken "if then" line. A shell that really ran the script
    // would create the marker before it met the error, so a missing marker proves that the text
    // was only parsed.
    const QString path = script("env.sh", "#!/usr/bin/env bash\ntouch '" + marker.toUtf8() + "'\nif then\n");
    ZUNOFileInfo info(path);
    EXPECT_FALSE(info.validateScriptSyntax());
    EXPECT_EQ(info.lastScriptShell(), "bash");
    EXPECT_EQ(info.lastScriptValidationError(), shellVerdict("/bin/bash", path));
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(FileInfoTest, PerlAndOtherInterpretersAreNeverRunAndPassWithANote)
{
    // Perl executes BEGIN blocks even when asked only to check syntax, so this script would create
    // the marker under such a check. The test therefore expects a pass with a note instead of a
    // verdict from perl.
    const QString marker = root.path() + "/perl-ran";
    const struct {
        QByteArray text;
        const char *note;
    } cases[] = {
        {"#!/usr/bin/perl\nBEGIN { open(my $f, '>', '" + marker.toUtf8() + "'); }\n",
         "/usr/bin/perl does not exist."},
        {"#!/usr/bin/env python3\nimport os\n", "python3 does not exist."},
        {"#!/opt/none/sh\nexit\n", nullptr}, // a shell's name is checked with the host's shell
    };
    for (const auto &c : cases) {
        ZUNOFileInfo info(script("other", c.text));
        EXPECT_TRUE(info.validateScriptSyntax()) << c.text.constData();
        if (c.note)
            EXPECT_EQ(info.lastScriptValidationError(), c.note);
        else
            EXPECT_TRUE(info.lastScriptValidationError().isNull())
                << info.lastScriptValidationError().toStdString();
    }
    EXPECT_FALSE(QFile::exists(marker)) << "the check ran the script's BEGIN block";

    // Without a "#!" line there is nothing to check against: the file passes and the shell stays
    // null.
    ZUNOFileInfo plain(script("plain.txt", "no interpreter\n"));
    EXPECT_TRUE(plain.validateScriptSyntax());
    EXPECT_TRUE(plain.lastScriptShell().isNull());
}
