#include "support/auth/HelperJob.h"

#include "core/ZUNOLocalTask.h"
#include "platform/AppInfo.h"
#include "platform/FileSystem.h"
#include "platform/PathMap.h"
#include "platform/PrivilegeBackend.h"
#include "platform/ProcessRights.h"
#include "platform/PropertyList.h"
#include "platform/ToolMap.h"
#include "support/RootsAlone.h"
#include "support/auth/ZUNOAuthorization.h"
#include "support/auth/ZUNOAuthorizationErrors.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <functional>
#include <optional>

namespace zuno::support::HelperJob {

namespace {

const QString kSystemctl = QStringLiteral("/bin/systemctl");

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

// One word of a unit's command line: quoted, with what systemd would expand escaped. Control
// characters cannot be written in a unit line.
std::optional<QString> unitWord(const QString &text)
{
    QString word = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
        if (c == QLatin1Char('%') || c == QLatin1Char('$'))
            word += c;
        else if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            word += QLatin1Char('\\');
        word += c;
    }
    return word + QLatin1Char('"');
}

std::optional<QByteArray> unitFor(const QString &label, const Job &job, const QString &program, bool system)
{
    QStringList words;
    for (const QString &text : QStringList{program} + job.arguments) {
        const std::optional<QString> word = unitWord(text);
        if (!word)
            return std::nullopt;
        words << *word;
    }
    QString unit = QStringLiteral("[Unit]\nDescription=%1\n\n[Service]\nExecStart=%2\n")
                       .arg(label, words.join(QLatin1Char(' ')));
    if (job.keepAlive)
        unit += QStringLiteral("Restart=always\n");
    unit += QStringLiteral("\n[Install]\nWantedBy=%1\n")
                .arg(system ? QStringLiteral("multi-user.target") : QStringLiteral("default.target"));
    return unit.toUtf8();
}

QString unitName(const QString &label)
{
    return label + QStringLiteral(".service");
}

ZUNOError stepError(int status, const QByteArray &output)
{
    if (status < 0)
        return launchdError(kSMErrorAuthorizationFailure);
    return launchdError(kSMErrorInternalFailure, QString::fromUtf8(output).trimmed());
}

// Runs the steps in order (each answers a status and fills its output), up to the first that
// fails.
ZUNOError firstFailure(std::initializer_list<std::function<int(QByteArray *)>> steps)
{
    for (const auto &step : steps) {
        QByteArray output;
        const int status = step(&output);
        if (status != 0)
            return stepError(status, output);
    }
    return {};
}

ZUNOError installSystemJob(const QString &label, const Job &job, platform::PrivilegeBackend &session)
{
    const QString installed = platform::mapPath(QStringLiteral("/Library/PrivilegedHelperTools/") + label);
    const std::optional<QByteArray> unit = unitFor(label, job, installed, true);
    if (!unit)
        return launchdError(kSMErrorToolNotValid);
    const QString unitPath =
        platform::rootPrefix() + QStringLiteral("/etc/systemd/system/") + unitName(label);
    const QString systemctl = platform::toolPath(kSystemctl);
    return firstFailure(
        {[&](QByteArray *output) {
             return platform::installFileAsRoot(session, job.helper, installed, QStringLiteral("0544"),
                                                output);
         },
         [&](QByteArray *output) {
             return platform::installDataAsRoot(session, *unit, unitPath, QStringLiteral("0644"), output);
         },
         [&](QByteArray *output) {
             return session.runWithPrivilegesAndWait({systemctl, QStringLiteral("daemon-reload")}, {},
                                                     output);
         },
         [&](QByteArray *output) {
             return session.runWithPrivilegesAndWait(
                 {systemctl, QStringLiteral("enable"), QStringLiteral("--now"), unitName(label)}, {}, output);
         }});
}

// Runs argv as the user; its output as the error when it fails.
ZUNOError runAsUser(const QStringList &argv)
{
    core::ZUNOLocalTask task(argv.first(), argv.mid(1));
    ZUNOError error;
    const QString output = task.runWithInput(QString(), &error);
    if (error.isNull())
        return {};
    return launchdError(kSMErrorInternalFailure, output.isEmpty() ? error.localizedDescription() : output);
}

ZUNOError installUserJob(const QString &label, const Job &job)
{
    const std::optional<QByteArray> unit = unitFor(label, job, job.helper, false);
    if (!unit)
        return launchdError(kSMErrorToolNotValid);
    const QString folder =
        platform::rootPrefix() + platform::homeFolder() + QStringLiteral("/.config/systemd/user");
    ZUNOError failure;
    if (!platform::createDirectory(folder, {}, &failure) ||
        !platform::writeFileAtomically(folder + QLatin1Char('/') + unitName(label), *unit,
                                       platform::NewFileMode::Shared, &failure))
        return launchdError(kSMErrorInternalFailure, failure.localizedDescription());
    for (const QStringList &command : {QStringList{QStringLiteral("--user"), QStringLiteral("daemon-reload")},
                                       QStringList{QStringLiteral("--user"), QStringLiteral("enable"),
                                                   QStringLiteral("--now"), unitName(label)}}) {
        const ZUNOError error = runAsUser(QStringList{kSystemctl} + command);
        if (!error.isNull())
            return error;
    }
    return {};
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
