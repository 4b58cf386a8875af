#pragma once
// How the enrollment pane reads the client tool's output: which credential a chunk of
// standard output asks for, whether the server is available, and what an enrollment's output
// means. Pure functions of the text.

#include <QString>

namespace zuno::plugins {

enum class PromptAnswer { None, Username, Password };

// The answer to one chunk of standard output, looked at on its own: the user name when it
// holds "VRQ Username" (any letter case), else the password when it holds "VRQ Password";
// at most one answer per chunk, so a chunk holding both prompts gets the user name only.
PromptAnswer promptAnswerForChunk(const QString &chunk);

// Status codes between the pane's steps.
enum EnrollmentStatus : int {
    EnrollmentStatusFailed = 0,
    EnrollmentStatusSuccess = 1,
    EnrollmentStatusCredentialsRejected = 2,
    EnrollmentStatusPermissionError = 3,
    EnrollmentStatusVrqNotAccessible = 4,
};

// Whether the server check's output says the server is available (any letter case).
bool isVrqAvailable(const QString &output);

// An enrollment's output read in this order, any letter case, the first match winning:
// "Authentication required" or "error 401" rejected credentials, "<computer_id>" success,
// "Permission Error" a permission error, anything else a failure.
EnrollmentStatus enrollmentStatusForOutput(const QString &output);

} // namespace zuno::plugins
