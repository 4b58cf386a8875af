#include "platform/LoadableLibrary.h"

#include "testing/ManualClock.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <gtest/gtest.h>

using namespace zuno::platform;

namespace {

// ourLibraryFolder() by its linker name, as a program finds a function it does not link.
constexpr char kOurLibraryFolderSymbol[] = "_ZN4zuno8platform16ourLibraryFolderEv";

} // namespace

TEST(LoadableLibrary, FindsAFunctionOfOurLibraryByItsName)
{
    EXPECT_TRUE(QFileInfo(ourLibraryFolder() + "/libzuno_platform.so").isFile())
        << qPrintable(ourLibraryFolder());
    QString why;
    const auto folder = functionInOurLibrary<QString (*)()>("zuno_platform", kOurLibraryFolderSymbol, &why);
    ASSERT_NE(folder, nullptr) << qPrintable(why);
    EXPECT_EQ(folder(), ourLibraryFolder());
    EXPECT_TRUE(why.isNull());
}

TEST(LoadableLibrary, SaysWhyALibraryOrASymbolCannotBeHad)
{
    const struct {
        const char *library;
        const char *symbol;
        const char *whyNames; // what the reason names
    } cases[] = {
        {"zuno_no_such_library", kOurLibraryFolderSymbol, "libzuno_no_such_library.so"},
        {"zuno_platform", "zunoNoSuchFunction", "zunoNoSuchFunction"},
    };
    for (const auto &c : cases) {
        QString why;
        EXPECT_EQ(symbolInOurLibrary(c.library, c.symbol, &why), nullptr) << c.library << " " << c.symbol;
        EXPECT_TRUE(why.contains(c.whyNames)) << qPrintable(why);
        EXPECT_EQ(symbolInOurLibrary(c.library, c.symbol), nullptr) << "without a reason asked";
    }
}

// A library missing at the first ask and put in place before the next: it is not tried again
// before a minute has passed since the try that failed, then it is, and once found it is kept.
// The library (a link to the platform library under a name of this process's own) must lie in
// our libraries' folder, which nothing redirects; it is removed at the end.
TEST(LoadableLibrary, ALibraryThatCouldNotBeLoadedIsTriedAgainAMinuteLater)
{
    zuno::testing::ManualClock clock;
    const QString name = QStringLiteral("zuno_late_library_%1").arg(QCoreApplication::applicationPid());
    const QString path = ourLibraryFolder() + QStringLiteral("/lib%1.so").arg(name);
    QFile::remove(path);
    const auto removeLink = qScopeGuard([&] { QFile::remove(path); });

    OurLibrarySymbol symbol(name, kOurLibraryFolderSymbol);
    QString why;
    ASSERT_EQ(symbol.address(&why), nullptr);
    EXPECT_TRUE(why.contains(QFileInfo(path).fileName())) << qPrintable(why);
    ASSERT_TRUE(QFile::link(ourLibraryFolder() + QStringLiteral("/libzuno_platform.so"), path));

    clock.advance(59'999);
    QString whyLater;
    EXPECT_EQ(symbol.address(&whyLater), nullptr) << "tried again within the minute";
    EXPECT_EQ(whyLater, why);

    clock.advance(1);
    const auto folder = symbol.function<QString (*)()>(&why);
    ASSERT_NE(folder, nullptr) << qPrintable(why);
    EXPECT_EQ(folder(), ourLibraryFolder());

    QFile::remove(path);
    EXPECT_EQ(symbol.address(), reinterpret_cast<void *>(folder)) << "not kept once found";
}
