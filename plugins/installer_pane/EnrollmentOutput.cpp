#include "plugins/installer_pane/EnrollmentOutput.h"

namespace zuno::plugins {

namespace {

bool holds(const QString &text, const QString &part)
{
    return text.contains(part, Qt::CaseInsensitive);
}

} // namespace

PromptAnswer promptAnswerForChunk(const QString &chunk)
{
    if (holds(chunk, QStringLiteral("VRQ Username")))
        return PromptAnswer::Username;
    if (holds(chunk, QStringLiteral("VRQ Password")))
        return PromptAnswer::Password;
    return PromptAnswer::None;
}

bool isVrqAvailable(const QString &output)
{
    return holds(output, QStringLiteral("The VRQ is available"));
}

EnrollmentStatus enrollmentStatusForOutput(const QString &output)
{
    if (holds(output, QStringLiteral("Authentication required")) ||
        holds(output, QStringLiteral("error 401")))
        return EnrollmentStatusCredentialsRejected;
    if (holds(output, QStringLiteral("<computer_id>")))
        return EnrollmentStatusSuccess;
    if (holds(output, QStringLiteral("Permission Error")))
        return EnrollmentStatusPermissionError;
    return EnrollmentStatusFailed;
}

} // namespace zuno::plugins
