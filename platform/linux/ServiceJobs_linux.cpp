#include "platform/ServiceJobs.h"

#include "platform/FileSystem.h"
#include "platform/PathMap.h"
#include "platform/PrivilegeBackend.h"
#include "platform/ProcessRights.h"
#include "platform/PropertyList.h"
#include "platform/ToolMap.h"
#include "platform/ToolRun.h"

#include <functional>
#include <optional>

namespace zuno::platform::ServiceJobs {

namespace {

const QString kSystemctl = QStringLiteral("/bin/systemctl");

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

std::optional<QByteArray> unitFor(const Job &job, bool system)
{
    QStringList words;
    for (const QString &text : job.command) {
        const std::optional<QString> word = unitWord(text);
        if (!word)
            return std::nullopt;
        words << *word;
    }
    QString unit = QStringLiteral("[Unit]\nDescription=%1\n\n[Service]\nExecStart=%2\n")
                       .arg(job.label, words.join(QLatin1Char(' ')));
    if (job.keepAlive)
        unit += QStringLiteral("Restart=always\n");
    unit += QStringLiteral("\n[Install]\nWantedBy=%1\n")
                .arg(system ? QStringLiteral("multi-user.target") : QStringLiteral("default.target"));
    return unit.toUtf8();
}

QString unitName(const Job &job)
{
    return job.label + QStringLiteral(".service");
}

// Runs the steps in order (each answers a status and fills its output), up to the first that
// fails; a negative status is a step that could not be run as root.
Outcome firstFailure(std::initializer_list<std::function<int(QByteArray *)>> steps, QString *output)
{
    for (const auto &step : steps) {
        QByteArray said;
        const int status = step(&said);
        if (status == 0)
            continue;
        if (output)
            *output = QString::fromUtf8(said).trimmed();
        return status < 0 ? Outcome::NotAuthorized : Outcome::StepFailed;
    }
    return Outcome::Installed;
}

// The user's own run of systemctl; what it said, or its status when it said nothing.
int systemctlAsUser(const QStringList &arguments, QByteArray *output)
{
    const ToolRun run =
        runToCompletion(toolPath(kSystemctl), QStringList{QStringLiteral("--user")} + arguments);
    if (run.started && run.status == 0 && !run.endedBySignal)
        return 0;
    QString said = toolRunOutput(run);
    if (said.isEmpty())
        said = QStringLiteral("systemctl ended with status %1").arg(run.status);
    *output = said.toUtf8();
    // Run as the user, a tool that did not start is a failed step, not a refusal of root.
    return 1;
}

} // namespace

bool canDescribe(const Job &job)
{
    return unitFor(job, true).has_value();
}

Outcome installSystemJob(const Job &job, PrivilegeBackend &session, QString *output)
{
    const std::optional<QByteArray> unit = unitFor(job, true);
    if (!unit)
        return Outcome::NotDescribable;
    const QString unitPath = rootPrefix() + QStringLiteral("/etc/systemd/system/") + unitName(job);
    const QString systemctl = toolPath(kSystemctl);
    return firstFailure(
        {[&](QByteArray *said) {
             return installDataAsRoot(session, *unit, unitPath, QStringLiteral("0644"), said);
         },
         [&](QByteArray *said) {
             return session.runWithPrivilegesAndWait({systemctl, QStringLiteral("daemon-reload")}, {}, said);
         },
         [&](QByteArray *said) {
             return session.runWithPrivilegesAndWait(
                 {systemctl, QStringLiteral("enable"), QStringLiteral("--now"), unitName(job)}, {}, said);
         }},
        output);
}

Outcome installUserJob(const Job &job, QString *output)
{
    const std::optional<QByteArray> unit = unitFor(job, false);
    if (!unit)
        return Outcome::NotDescribable;
    const QString folder = rootPrefix() + homeFolder() + QStringLiteral("/.config/systemd/user");
    return firstFailure(
        {[&](QByteArray *said) {
             ZUNOError failure;
             if (createDirectory(folder, {}, &failure) &&
                 writeFileAtomically(folder + QLatin1Char('/') + unitName(job), *unit, NewFileMode::Shared,
                                     &failure))
                 return 0;
             *said = failure.localizedDescription().toUtf8();
             return 1;
         },
         [&](QByteArray *said) { return systemctlAsUser({QStringLiteral("daemon-reload")}, said); },
         [&](QByteArray *said) {
             return systemctlAsUser({QStringLiteral("enable"), QStringLiteral("--now"), unitName(job)}, said);
         }},
        output);
}

} // namespace zuno::platform::ServiceJobs
