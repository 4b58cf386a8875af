/*
 * Checks the text formatTrace() builds, then uses that function to predict what the trace macro
 * writes to standard error.
 */
#include "platform/Trace.h"

#include <gtest/gtest.h>

using namespace zuno::platform;

TEST(Trace, FormatMatchesTheConsoleLayout)
{
    EXPECT_EQ(formatTrace("ERROR", "runWithInput", 42, "STDIN: broken pipe"),
              "[ERROR] runWithInput (line:42)\n --> STDIN: broken pipe");
}

TEST(Trace, MacroWritesFunctionAndLineUnlessSilenced)
{
    ::testing::internal::CaptureStderr();
    // The macro must stay on the very next line, or the expected number is wrong.
    const int line = __LINE__ + 1;
    ZUNO_TRACE_ERROR(QStringLiteral("Unable to encode x"));
    const std::string written = ::testing::internal::GetCapturedStderr();
    // GoogleTest puts a test's code in a method named TestBody.
    EXPECT_EQ(written, formatTrace("ERROR", "TestBody", line, "Unable to encode x").toStdString() + "\n");

    setTraceEnabled(false);
    ::testing::internal::CaptureStderr();
    ZUNO_TRACE_ERROR(QStringLiteral("quiet"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // The switch outlasts this test, so it is turned on again.
    setTraceEnabled(true);
}
