#include "support/auth/HelperJob.h"

#include "platform/AppInfo.h"
#include "platform/FileSystem.h"
#include "platform/PathMap.h"
#include "platform/PrivilegeBackend.h"
#include "platform/PropertyList.h"
#include "platform/ServiceJobs.h"
#include "support/RootsAlone.h"
#include "support/auth/ZUNOAuthorization.h"
#include "support/auth/ZUNOAuthorizationErrors.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <optional>

namespace zuno::support::HelperJob {

namespace {

// What the unit runs.
struct Job {
    QString helper;
    QStringList arguments;
    bool keepAlive = false;
};

bool isPlainLabel(const QString &label)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
    return pattern.match(label).hasMatch() && !label.contains(QLatin1String(".."));
}

// The job that the description beside the helper asks for, when root alone could have
// written it; with no description, the helper without arguments.
std::optional<Job> describedJob(const QString &label, const QString &helper)
{
    Job job{helper, {}, false};
    const QString descriptionPath = helper + QStringLiteral(".plist");
    if (platform::attributesOfItem(descriptionPath).isEmpty())
        return job;
    if (!RootsAlone::isRootsAlone(descriptionPath, platform::NSFileTypeRegular))
        return std::nullopt;
    const QVariant description = platform::readPropertyList(descriptionPath);
    if (description.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap entries = description.toMap();
    const QVariant ownLabel = entries.value(QStringLiteral("Label"));
    if (ownLabel.isValid() && ownLabel.toString() != label)
        return std::nullopt;
    job.arguments = entries.value(QStringLiteral("ProgramArguments")).toStringList().mid(1);
    job.keepAlive = entries.value(QStringLiteral("KeepAlive")).toBool();
    return job;
}

std::optional<Job> trustedJob(const QString &label)
{
    if (!isPlainLabel(label))
        return std::nullopt;
    const QString folder = QFileInfo(platform::AppInfo::instance().helperFolder()).canonicalFilePath();
    if (folder.isEmpty() || !RootsAlone::isRootsAloneUpToTheTop(folder))
        return std::nullopt;
    const QString helper = folder + QLatin1Char('/') + label;
    if (!RootsAlone::isRootsAlone(helper, platform::NSFileTypeRegular))
        return std::nullopt;
    return describedJob(label, helper);
}

ZUNOError stepError(int status, const QByteArray &output)
{
    if (status < 0)
        return launchdError(kSMErrorAuthorizationFailure);
    return launchdError(kSMErrorInternalFailure, QString::fromUtf8(output).trimmed());
}

ZUNOError jobError(platform::ServiceJobs::Outcome outcome, const QString &output)
{
    using platform::ServiceJobs::Outcome;
    switch (outcome) {
    case Outcome::Installed:
        return {};
    case Outcome::NotDescribable:
        return launchdError(kSMErrorToolNotValid);
    case Outcome::NotAuthorized:
        return launchdError(kSMErrorAuthorizationFailure);
    case Outcome::StepFailed:
        break;
    }
    return launchdError(kSMErrorInternalFailure, output);
}

ZUNOError installSystemJob(const QString &label, const Job &job, platform::PrivilegeBackend &session)
{
    const QString installed = platform::mapPath(QStringLiteral("/Library/PrivilegedHelperTools/") + label);
    const platform::ServiceJobs::Job serviceJob{label, QStringList{installed} + job.arguments, job.keepAlive};
    // Refused before the helper is put in place.
    if (!platform::ServiceJobs::canDescribe(serviceJob))
        return launchdError(kSMErrorToolNotValid);
    QByteArray copied;
    const int status =
        platform::installFileAsRoot(session, job.helper, installed, QStringLiteral("0544"), &copied);
    if (status != 0)
        return stepError(status, copied);
    QString output;
    return jobError(platform::ServiceJobs::installSystemJob(serviceJob, session, &output), output);
}

// The user's job runs the helper in place.
ZUNOError installUserJob(const QString &label, const Job &job)
{
    QString output;
    const platform::ServiceJobs::Job serviceJob{label, QStringList{job.helper} + job.arguments,
                                                job.keepAlive};
    return jobError(platform::ServiceJobs::installUserJob(serviceJob, &output), output);
}

} // namespace

ZUNOError install(const QString &label, const QString &domain, platform::PrivilegeBackend &session)
{
    if (domain != kSMDomainSystemLaunchd && domain != kSMDomainUserLaunchd)
        return launchdError(kSMErrorInternalFailure, QStringLiteral("Unknown domain: %1").arg(domain));
    const std::optional<Job> job = trustedJob(label);
    if (!job)
        return launchdError(kSMErrorToolNotValid);
    return domain == kSMDomainSystemLaunchd ? installSystemJob(label, *job, session)
                                            : installUserJob(label, *job);
}

} // namespace zuno::support::HelperJob
