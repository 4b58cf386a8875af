// The environment as a process reads it: the trusted reading ignores what an elevated
// process's caller chose, the plain one takes it as it was given.
#include "platform/ProcessRights.h"
#include "testing/ScopedEnvironment.h"
#include "testing/Unprivileged.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zuno::platform;

namespace {

// A null string means unset and an empty one means set without text. The plain reading keeps the
// two apart; the trusted one answers null for both.
TEST(ProcessEnvironment, UnsetEmptyAndSetValues)
{
    zuno::testing::ScopedEnvironment environment;
    environment.unset("ZUNO_ENVIRONMENT_CASE");
    EXPECT_TRUE(environmentValue("ZUNO_ENVIRONMENT_CASE").isNull());
    EXPECT_TRUE(trustedEnvironmentValue("ZUNO_ENVIRONMENT_CASE").isNull());

    environment.set("ZUNO_ENVIRONMENT_CASE", "");
    EXPECT_FALSE(environmentValue("ZUNO_ENVIRONMENT_CASE").isNull()) << "set, though empty";
    EXPECT_EQ(environmentValue("ZUNO_ENVIRONMENT_CASE"), "");
    EXPECT_TRUE(trustedEnvironmentValue("ZUNO_ENVIRONMENT_CASE").isNull());

    // Two of the letters take two bytes each in UTF-8, so decoding byte by byte would give a
    // longer text.
    environment.set("ZUNO_ENVIRONMENT_CASE", "d\xc3\xa9j\xc3\xa0 vu");
    EXPECT_EQ(environmentValue("ZUNO_ENVIRONMENT_CASE"), QString::fromUtf8("d\xc3\xa9j\xc3\xa0 vu"));
    EXPECT_EQ(trustedEnvironmentValue("ZUNO_ENVIRONMENT_CASE"), QString::fromUtf8("d\xc3\xa9j\xc3\xa0 vu"));
}

TEST(ProcessEnvironment, TheWholeEnvironmentSortedByName)
{
    zuno::testing::ScopedEnvironment environment;
    // The value has an equals sign of its own: only the first one in an entry divides name from
    // value.
    environment.set("ZUNO_ENVIRONMENT_CASE", "a=b");
    environment.set("AAA_ENVIRONMENT_CASE", "");
    const QStringList entries = currentEnvironment();
    EXPECT_TRUE(entries.contains("ZUNO_ENVIRONMENT_CASE=a=b"));
    EXPECT_TRUE(entries.contains("AAA_ENVIRONMENT_CASE="));
    QStringList names;
    for (const QString &entry : entries)
        names << entry.section('=', 0, 0);
    // Names are compared without their values, because "=" sorts after digits: as whole entries
    // "A1=x" comes before "A=x", though the name A comes before A1.
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(names, sorted);
    // Returns how many it removed, so 0 means that no name appears twice.
    EXPECT_EQ(names.removeDuplicates(), 0);
}

TEST(ProcessEnvironment, AnElevatedProcessTakesThePlainValuesAsGiven)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act for another user";
    const int result = zuno::testing::runElevatedFor(zuno::testing::UnprivilegedId, [] {
        qputenv("ZUNO_ENVIRONMENT_CASE", "given");
        // Comes first, because without elevation the trusted reading would return the value and
        // answer 2 would mislead.
        if (!runningElevated())
            return 1;
        if (!trustedEnvironmentValue("ZUNO_ENVIRONMENT_CASE").isNull())
            return 2;
        if (environmentValue("ZUNO_ENVIRONMENT_CASE") != QLatin1String("given"))
            return 3;
        return currentEnvironment().contains(QStringLiteral("ZUNO_ENVIRONMENT_CASE=given")) ? 0 : 4;
    });
    EXPECT_EQ(result, 0);
}

} // namespace
