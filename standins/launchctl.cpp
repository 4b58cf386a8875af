// Stand-in for the system's launchctl, for the jobs the system loads and removes itself:
//   launchctl load [-w] [-S <session type>] <job file>   starts the job's ProgramArguments as
//       its UserName inside the graphical session active at the console, with that session's
//       display, bus and runtime folder: through systemd-run when systemd runs, else as a
//       process group of its own; a job for the login window's session type (-S LoginWindow)
//       is kept loaded but not started, as no such session takes jobs here
//   launchctl unload [-w] [-S <session type>] <job file>   stops and forgets the job
//   launchctl remove <label>                               the same, by label
// A label that no job of its own has but that names a loaded systemd user unit (the per-user
// agent's) has that unit stopped by unload and remove.
// Loaded jobs are remembered by label in "/private/var/run/zuno/launchd".

#include "platform/GraphicalSession.h"
#include "platform/PathMap.h"
#include "platform/ProcessSignal.h"
#include "platform/PropertyList.h"
#include "platform/SessionLauncher.h"
#include "platform/ToolRun.h"
#include "platform/UserDatabase.h"
#include "standins/LaunchdUserUnits.h"
#include "standins/StandInMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace zuno::platform;
using zuno::ZUNOError;

namespace {

const char *const kTool = "launchctl";
const char *const kUsage = "launchctl load|unload [-w] [-S <session type>] <job file>\n"
                           "       launchctl remove <label>";
const QString kStateFolder = QStringLiteral("/private/var/run/zuno/launchd");

struct Job {
    QString label;
    QStringList programArguments;
    QString userName;
    QStringList sessionTypes; // LimitLoadToSessionType; empty: any
    bool runAtLoad = false;
};

// A label names the job's state file and its systemd unit, so it keeps to their characters.
bool isUsableLabel(const QString &label)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]*$"));
    return pattern.match(label).hasMatch();
}

QString statePath(const QString &label)
{
    return mapPath(kStateFolder) + QLatin1Char('/') + label + QStringLiteral(".plist");
}

QStringList stringList(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return {value.toString()};
    QStringList strings;
    for (const QVariant &item : value.toList())
        strings << item.toString();
    return strings;
}

bool readJob(const QString &path, Job *job, QString *reason)
{
    ZUNOError error;
    const QVariantMap dictionary = readPropertyList(path, &error).toMap();
    if (dictionary.isEmpty()) {
        *reason = path + QStringLiteral(": ") +
                  (error.isNull() ? QStringLiteral("no job") : error.localizedDescription());
        return false;
    }
    job->label = dictionary.value(QStringLiteral("Label")).toString();
    job->programArguments = stringList(dictionary.value(QStringLiteral("ProgramArguments")));
    job->userName = dictionary.value(QStringLiteral("UserName"), currentUserName()).toString();
    job->sessionTypes = stringList(dictionary.value(QStringLiteral("LimitLoadToSessionType")));
    job->runAtLoad = dictionary.value(QStringLiteral("RunAtLoad")).toBool();
    if (!isUsableLabel(job->label))
        *reason = path + QStringLiteral(": the job has no usable Label");
    else if (job->programArguments.isEmpty() || job->programArguments.constFirst().isEmpty())
        *reason = path + QStringLiteral(": the job has no ProgramArguments");
    return reason->isEmpty();
}

// The kernel's start time of a process (field 22 of its stat line), which tells it apart
// from a later process with the same id; 0 when it does not run.
qint64 processStartTime(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = file.readAll();
    // The command name in parentheses may hold blanks; the fields after it do not.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 19 ? fields.at(19).toLongLong() : 0;
}

QString unitName(const QString &label)
{
    return QStringLiteral("zuno-launchd-") + label;
}

bool start(const Job &job, const ConsoleSession &session, QVariantMap *state, QString *reason)
{
    const SessionLaunch launch =
        startInSession(job.programArguments, job.userName, session, unitName(job.label));
    if (!launch.started) {
        *reason = launch.errorText;
        return false;
    }
    if (!launch.unit.isEmpty()) {
        state->insert(QStringLiteral("Unit"), launch.unit);
        return true;
    }
    state->insert(QStringLiteral("PID"), launch.pid);
    state->insert(QStringLiteral("StartTime"), processStartTime(launch.pid));
    return true;
}

int load(const QString &path, const QString &sessionType)
{
    Job job;
    QString reason;
    if (!readJob(path, &job, &reason))
        return standin::fail(kTool, reason);
    if (!job.sessionTypes.isEmpty() && !job.sessionTypes.contains(sessionType))
        return standin::fail(kTool,
                             job.label + QStringLiteral(": not a job for the session type ") + sessionType);
    if (QFileInfo::exists(statePath(job.label)))
        return standin::fail(kTool, job.label + QStringLiteral(": already loaded"));
    QVariantMap state = {{QStringLiteral("Label"), job.label},
                         {QStringLiteral("ProgramArguments"), job.programArguments}};
    if (job.runAtLoad && sessionType != QLatin1String("LoginWindow")) {
        const auto session = activeConsoleSession();
        if (!session)
            return standin::fail(kTool, job.label + QStringLiteral(": no graphical session at the console"));
        if (!start(job, *session, &state, &reason))
            return standin::fail(kTool, job.label + QStringLiteral(": ") + reason);
    }
    QDir().mkpath(mapPath(kStateFolder));
    ZUNOError error;
    if (!writePropertyList(statePath(job.label), state, NewFileMode::Private, &error))
        return standin::fail(kTool, error.localizedDescription());
    return 0;
}

void stop(const QVariantMap &state)
{
    const QString unit = state.value(QStringLiteral("Unit")).toString();
    if (!unit.isEmpty()) {
        runToCompletion(QStringLiteral("/usr/bin/systemctl"), {QStringLiteral("stop"), unit});
        return;
    }
    const qint64 pid = state.value(QStringLiteral("PID")).toLongLong();
    if (pid > 0 && processStartTime(pid) == state.value(QStringLiteral("StartTime")).toLongLong())
        terminateProcessGroup(pid);
}

int remove(const QString &label)
{
    if (!isUsableLabel(label) || !QFileInfo::exists(statePath(label))) {
        if (isUsableLabel(label) && zuno::standins::stopLoadedUserUnit(label))
            return 0;
        return standin::fail(kTool, label + QStringLiteral(": no such job"));
    }
    stop(readPropertyList(statePath(label)).toMap());
    QFile::remove(statePath(label));
    return 0;
}

int unload(const QString &path)
{
    Job job;
    QString reason;
    if (readJob(path, &job, &reason))
        return remove(job.label);
    // A missing job file still names a user unit by its base name.
    QString label = QFileInfo(path).fileName();
    if (label.endsWith(QLatin1String(".plist")))
        label.chop(6);
    if (!isUsableLabel(label) || QFileInfo::exists(statePath(label)) ||
        !zuno::standins::stopLoadedUserUnit(label))
        return standin::fail(kTool, reason);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args = standin::arguments(argc, argv);
    const QString verb = args.isEmpty() ? QString() : args.takeFirst();
    if (verb == QLatin1String("remove") && args.size() == 1)
        return remove(args.constFirst());
    if (verb != QLatin1String("load") && verb != QLatin1String("unload"))
        return standin::usage(kUsage);
    QString sessionType = QStringLiteral("Aqua");
    args.removeAll(QStringLiteral("-w"));
    const qsizetype option = args.indexOf(QStringLiteral("-S"));
    if (option >= 0 && option + 1 < args.size()) {
        sessionType = args.at(option + 1);
        args.remove(option, 2);
    }
    if (args.size() != 1 || args.constFirst().startsWith(QLatin1Char('-')))
        return standin::usage(kUsage);
    return verb == QLatin1String("load") ? load(args.constFirst(), sessionType) : unload(args.constFirst());
}
