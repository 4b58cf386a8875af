#include "platform/LoadableLibrary.h"

#include <QFileInfo>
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
