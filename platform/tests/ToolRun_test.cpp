/*
 * Runs small shell scripts through runToCompletion() and checks what the returned ToolRun holds
 * after a normal exit, a death by signal and a failed start. toolRunOutput() turns such a result
 * into one text.
 */
#include "platform/ToolRun.h"

#include <gtest/gtest.h>

using namespace zuno::platform;

TEST(ToolRun, TakesBothOutputsAndTheStatus)
{
    const ToolRun run =
        runToCompletion(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"), QStringLiteral("read x; echo out $x; echo err >&2; exit 3")});
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.standardOutput, "out\n") << "standard input is closed at once";
    EXPECT_EQ(run.standardError, "err\n");
    EXPECT_EQ(run.status, 3);
    EXPECT_FALSE(run.endedBySignal);

    // The same script with input: read now fills x, so the first line becomes "out given".
    const ToolRun fed = runToCompletion(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("read x; echo out $x; echo err >&2; exit 3")}, {}, "given\n");
    EXPECT_EQ(fed.standardOutput, "out given\n");
    // Standard output comes first, then standard error, without the final line break.
    EXPECT_EQ(toolRunOutput(fed), "out given\nerr");

    const ToolRun killed =
        runToCompletion(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("kill -9 $$")});
    EXPECT_TRUE(killed.endedBySignal);
    // After a death by signal, status holds the signal's number instead of an exit code.
    EXPECT_EQ(killed.status, 9);

    const ToolRun missing = runToCompletion(QStringLiteral("/nonexistent/tool"), {});
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.errorText.isEmpty());
    EXPECT_EQ(toolRunOutput(missing), missing.errorText);
}
