/*
 * Pins down how the enrollment command's text is read: which answer a chunk asks for, which status
 * a whole output means, and when the server counts as available.
 */
#include "plugins/installer_pane/EnrollmentOutput.h"

#include <gtest/gtest.h>

using namespace zuno::plugins;

TEST(EnrollmentOutput, EachChunkGetsAtMostOneAnswer)
{
    // The user name wins when a chunk holds both prompts, in either order. A prompt cut into "VRQ
    // Use" and "rname: " matches in neither half, even when the halves follow each other.
    const struct {
        const char *chunk;
        PromptAnswer answer;
    } cases[] = {
        {"VRQ Username: ", PromptAnswer::Username},
        {"vrq username:", PromptAnswer::Username},
        {"Enter your VRQ USERNAME\n", PromptAnswer::Username},
        {"VRQ Password: ", PromptAnswer::Password},
        {"vrq password", PromptAnswer::Password},
        {"VRQ Username: VRQ Password: ", PromptAnswer::Username},
        {"VRQ Password: VRQ Username: ", PromptAnswer::Username},
        {"VRQ Use", PromptAnswer::None},
        {"rname: ", PromptAnswer::None},
        {"Username: ", PromptAnswer::None},
        {"", PromptAnswer::None},
    };
    for (const auto &c : cases)
        EXPECT_EQ(promptAnswerForChunk(QString::fromUtf8(c.chunk)), c.answer) << '"' << c.chunk << '"';
}

TEST(EnrollmentOutput, TheFirstMatchingTextDecides)
{
    // A 401 error outranks a computer_id, which outranks a permission error. "error 4011" still
    // counts as a 401, because a part of the text is enough. Unknown and empty output both mean
    // Failed.
    const struct {
        const char *output;
        EnrollmentStatus status;
    } cases[] = {
        {"<computer_id>42</computer_id>", EnrollmentStatusSuccess},
        {"<COMPUTER_ID>42</COMPUTER_ID>", EnrollmentStatusSuccess},
        {"Authentication required", EnrollmentStatusCredentialsRejected},
        {"authentication REQUIRED", EnrollmentStatusCredentialsRejected},
        {"HTTP Error 401", EnrollmentStatusCredentialsRejected},
        {"<computer_id>42</computer_id> error 401", EnrollmentStatusCredentialsRejected},
        {"<computer_id>42</computer_id> Permission Error", EnrollmentStatusSuccess},
        {"permission error", EnrollmentStatusPermissionError},
        {"error 4011", EnrollmentStatusCredentialsRejected},
        {"something else", EnrollmentStatusFailed},
        {"", EnrollmentStatusFailed},
    };
    for (const auto &c : cases)
        EXPECT_EQ(enrollmentStatusForOutput(QString::fromUtf8(c.output)), c.status) << c.output;
    // The sentence may stand anywhere and in any case, but unbroken.
    EXPECT_TRUE(isVrqAvailable("THE VRQ IS AVAILABLE"));
    EXPECT_TRUE(isVrqAvailable("checking...\nthe vrq is available\n"));
    EXPECT_FALSE(isVrqAvailable("The VRQ is not available"));
}
