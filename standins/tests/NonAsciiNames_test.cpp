// File names outside ASCII through every tool and the library that read or write archives, in
// the plain C locale a service or a tool is often started in; bsdtar reads back what we wrote.

#include "packaging/ZUNOFlatPkgArchive.h"
#include "packaging/format/CpioPayload.h"
#include "packaging/format/XarExtractor.h"
#include "packaging/format/tests/PackageFixtures.h"
#include "packaging/tests/PackagingTest.h"
#include "testing/Wait.h"

#include <QDirIterator>
#include <QProcess>
#include <clocale>
#include <gtest/gtest.h>
#include <string>

using namespace zuno;
using namespace zuno::packaging;
using namespace zuno::packaging::tests;
namespace fixtures = zuno::packaging::testing;

namespace {

const QString kName = QStringLiteral("Résumé – ü 東.txt");

// The C locale for this process and the tools it starts, as long as it lives.
class PlainCLocale {
public:
    PlainCLocale() : m_saved(std::setlocale(LC_ALL, nullptr))
    {
        for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            m_variables.emplace_back(name, qgetenv(name));
            qunsetenv(name);
        }
        qputenv("LC_ALL", "C");
        std::setlocale(LC_ALL, "C");
    }
    ~PlainCLocale()
    {
        std::setlocale(LC_ALL, m_saved.c_str());
        for (const auto &[name, value] : m_variables) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }

private:
    std::string m_saved;
    std::vector<std::pair<const char *, QByteArray>> m_variables;
};

// bsdtar in a UTF-8 locale: its exit status and the lines it printed.
QPair<int, QStringList> bsdtar(const QStringList &args)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "C.UTF-8");
    process.setProcessEnvironment(environment);
    process.start("/usr/bin/bsdtar", args);
    if (!process.waitForFinished(zuno::testing::scaledMsecs(std::chrono::seconds(60))))
        return {-1, {}};
    return {process.exitCode(),
            QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError()).split('\n')};
}

bool holdsName(const QStringList &lines)
{
    return std::any_of(lines.cbegin(), lines.cend(),
                       [](const QString &line) { return line.endsWith(kName); });
}

// Every file below folder, relative.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    return files;
}

using NonAsciiNames = PackagingTest;

} // namespace

TEST_F(NonAsciiNames, EveryArchiveToolAndTheLibraryKeepThem)
{
    if (!QFileInfo::exists("/usr/bin/bsdtar"))
        GTEST_SKIP() << "bsdtar (libarchive-tools) is not installed";
    const PlainCLocale cLocale;
    root.writeFile("tree/" + kName, "ü\n");
    const QString pax = path("named.pax");
    ASSERT_EQ(bsdtar({"-c", "--format", "pax", "-z", "-f", pax, "-C", path("tree"), "."}).first, 0);

    // ditto -x of a pax archive.
    QDir().mkpath(path("ditto"));
    const fixtures::ToolRun ditto = fixtures::runTool("/usr/bin/ditto", {"-x", pax, path("ditto")});
    EXPECT_EQ(ditto.status, 0) << ditto.output.toStdString();
    EXPECT_EQ(readAll(path("ditto/") + kName), "ü\n");

    // installer with a pax payload.
    root.writeFile(
        "flat/PackageInfo",
        "<pkg-info format-version=\"2\" identifier=\"com.example.named\" install-location=\"/opt\"/>\n");
    root.writeFile("flat/Payload", readAll(pax));
    fixtures::writeXar(path("Named.pkg"), path("flat"), {"PackageInfo", "Payload"});
    QDir().mkpath(path("target"));
    const fixtures::ToolRun install =
        fixtures::runTool("/usr/sbin/installer", {"-pkg", path("Named.pkg"), "-target", path("target")});
    EXPECT_EQ(install.status, 0) << install.output.toStdString();
    EXPECT_EQ(readAll(path("target/opt/") + kName), "ü\n");

    // hdiutil create from a folder, compressed and not: bsdtar reads the name back.
    for (const char *format : {"UDZO", "UDRO"}) {
        const QString image = path(QStringLiteral("image-%1.dmg").arg(format));
        const fixtures::ToolRun create = fixtures::runTool(
            "/usr/bin/hdiutil", {"create", image, "-srcfolder", path("tree"), "-format", format});
        EXPECT_EQ(create.status, 0) << format << ": " << create.output.toStdString();
        const auto listed = bsdtar({"-t", "-f", image});
        EXPECT_TRUE(holdsName(listed.second)) << format << ": " << listed.second.join('\n').toStdString();
    }

    // pkgutil --flatten, then xar -xf of what it made, bsdtar's listing and the library's extraction.
    root.writeFile("expanded/Resources/" + kName, "ü\n");
    root.writeFile(
        "expanded/payload.pkg/PackageInfo",
        "<pkg-info format-version=\"2\" identifier=\"com.example.named\" install-location=\"/\"/>\n");
    root.writeFile("expanded/payload.pkg/Payload/" + kName, "ü\n");
    const fixtures::ToolRun flatten =
        fixtures::runTool("/usr/sbin/pkgutil", {"--flatten", path("expanded"), path("Flat.pkg")});
    ASSERT_EQ(flatten.status, 0) << flatten.output.toStdString();
    QDir().mkpath(path("xar"));
    const fixtures::ToolRun xar = fixtures::runTool("/usr/bin/xar", {"-xf", path("Flat.pkg")}, path("xar"));
    EXPECT_EQ(xar.status, 0) << xar.output.toStdString();
    EXPECT_EQ(readAll(path("xar/Resources/") + kName), "ü\n");
    EXPECT_TRUE(holdsName(bsdtar({"-t", "-f", path("Flat.pkg")}).second));

    ZUNOFlatPkgArchive archive(path("Flat.pkg"));
    const QString extracted = archive.extractFlatPackage();
    ASSERT_FALSE(extracted.isNull()) << "extractFlatPackage() gave nothing";
    EXPECT_TRUE(filesBelow(extracted).contains("Resources/" + kName))
        << filesBelow(extracted).join('\n').toStdString();
    QDir(extracted).removeRecursively();

    // The format library in this process.
    QDir().mkpath(path("library"));
    ZUNOError error;
    EXPECT_TRUE(CpioPayload::extract(pax, path("library"), &error))
        << error.localizedDescription().toStdString();
    EXPECT_EQ(readAll(path("library/") + kName), "ü\n");
    QDir().mkpath(path("library-xar"));
    EXPECT_TRUE(XarExtractor::extract(
        path("Flat.pkg"), path("library-xar"), [](const QString &) { return true; }, &error))
        << error.localizedDescription().toStdString();
    EXPECT_EQ(readAll(path("library-xar/Resources/") + kName), "ü\n");
}
