#include "catalog/engine/ZUNOPolicyOutput.h"
#include "catalog/engine/ZUNOPolicyOutputTranslator.h"

#include <gtest/gtest.h>

#include <limits>

namespace ovane {
namespace {

using namespace policyoutput;

struct TextCase {
    const char *input;
    const char *expected;
};

TEST(ZUNOPolicyOutputTranslator, MapsLinesByTheFirstMatchingPrefix)
{
    const ZUNOPolicyOutputTranslator translator;
    struct Case {
        const char *line;
        const char *name;
        const char *expected;
    };
    const Case cases[] = {
        // The longer prefix comes first in the table.
        {"Installing all available Software Updates...", "Updates", "Installing software updates..."},
        {"Installing Foo.pkg", "Foo.pkg", "Installing Foo.pkg..."},
        {"Submitting log to https://server/", "", "Cleaning up..."},
        // A line equal to a prefix matches; case counts.
        {"Mounting", "", "Mounting the distribution point..."},
        {"mounting share", "", ""},
        {"Unmounting share", "", "Unmounting the distribution point..."},
        // Without a name the text stays as it is.
        {"Caching package x", "", "Caching %1..."},
        {"Warning: The \"setregproproptool\" binary was not found.", "", "Setting the firmware password..."},
        {"fdesetup: enabling", "", "Enabling disk encryption..."},
        {"Verifying package integrity...", "", "Verifying package integrity..."},
        {"Something else", "name", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(translator.translate(QString::fromUtf8(c.line), QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.expected))
            << c.line;
    }
}

TEST(ZUNOPolicyOutputTranslator, EveryKeyHasAText)
{
    const auto entries = ZUNOPolicyOutputTranslator::translationDictionary();
    ASSERT_EQ(entries.size(), 33);
    for (const auto &entry : entries)
        EXPECT_NE(entry.text, entry.key) << qPrintable(entry.key);
}

TEST(ZUNOPolicyOutput, NamesWhatALineIsAbout)
{
    const TextCase cases[] = {
        {"Installing Foo.pkg", "Foo.pkg"},
        {"Installing all available Software Updates", "Item"},
        {"Downloading https://dp.example/Some%20App%C3%A9.pkg", "Some Appé.pkg"},
        {"Downloading Foo.dmg", "Foo.dmg"},
        {"Mapping Printer Office", "Office"},
        {"Running script clean.sh", "clean.sh"},
        {"Creating user alice", "alice"},
        {"Searching for file /tmp/a", "/tmp/a"},
        {"Searching for process Dock", "Dock"},
        {"Killing process Dock", "Dock"},
        {"Locating files that match *.log", "*.log"},
        {"Flushing user caches", "user caches"},
        {"Verifying Disk mounted at /", "/"},
        {"Set Computer Name to lab-1", "lab-1"},
        {"Checking for policy ID 12", "Item"},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(nameFromOutput(QString::fromUtf8(c.input), QStringLiteral("Item")),
                  QString::fromUtf8(c.expected))
            << c.input;
}

TEST(ZUNOPolicyOutput, TrimsOnlyLeadingBlanksAndTabs)
{
    EXPECT_EQ(trimLeadingWhitespace(QStringLiteral(" \t Installing x \t")),
              QStringLiteral("Installing x \t"));
    EXPECT_EQ(trimLeadingWhitespace(QStringLiteral("\nx")), QStringLiteral("\nx"));
    EXPECT_EQ(trimLeadingWhitespace(QStringLiteral(" \t")), QString());
}

TEST(ZUNOPolicyOutput, ReadsStepMarkers)
{
    const auto one = stepMarkers(QStringLiteral("Running [STEP 3 of 5] now"));
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].step, 3.0);
    EXPECT_EQ(one[0].count, 5);

    const auto two = stepMarkers(QStringLiteral("[STEP 1 of 4][STEP 2 of 4]"));
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[1].step, 2.0);

    // Malformed markers are skipped; a marker without "]" ends the search.
    const QString malformed[] = {
        QStringLiteral("no marker"),    QStringLiteral("[STEP 3 of]"),       QStringLiteral("[STEP x of y]"),
        QStringLiteral("[STEP 3 of 5"), QStringLiteral("[STEP nan of inf]"),
    };
    for (const QString &line : malformed)
        EXPECT_TRUE(stepMarkers(line).isEmpty()) << qPrintable(line);
    EXPECT_EQ(stepMarkers(QStringLiteral("[STEP 1 of]x[STEP 2 of 3]")).size(), 1);
}

TEST(ZUNOPolicyOutput, ClampsAbsurdStepCounts)
{
    const auto huge = stepMarkers(QStringLiteral("[STEP 1 of 2000000000000]"));
    ASSERT_EQ(huge.size(), 1);
    EXPECT_EQ(huge[0].count, kMaxSteps);
    const auto negative = stepMarkers(QStringLiteral("[STEP 1 of -4]"));
    ASSERT_EQ(negative.size(), 1);
    EXPECT_EQ(negative[0].count, 0);
}

TEST(ZUNOPolicyOutput, TellsWhetherOutputShowsAFailure)
{
    struct Case {
        const char *output;
        bool isPatch;
        bool fails;
    };
    const Case cases[] = {
        {"", false, true},
        {"Installing x\nDone", false, false},
        {"Installing x\nERROR: no space", false, true},
        {"Download FAILED", false, true},
        {"/bin/sh: zuno: no such file or directory", false, true},
        // An empty session error is no failure, a later one is.
        {"<sessionLastError></sessionLastError>", false, false},
        {"<sessionLastError></sessionLastError> error 5", false, true},
        // The run's own first line is exempt, by kind.
        {"executing policy Fail-safe settings", false, false},
        {"Executing Patch Policy Error fixes", true, false},
        {"Executing Patch Policy Error fixes", false, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(showsFailure(QString::fromUtf8(c.output), c.isPatch), c.fails) << c.output;
}

} // namespace
} // namespace ovane
